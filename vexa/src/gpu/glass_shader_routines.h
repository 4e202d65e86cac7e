#pragma once

#include <cstdint>
#include <string>

namespace vexa {

class FragmentShaderBuilder;

// The outline a pane of glass takes: an analytic rounded rectangle or ellipse, or a shape given
// by blurred fields of its mask.
enum class GlassShapeKind : int32_t { RoundRect = 0, Ellipse = 1, UDF = 2 };

// The largest value a 24-bit packed field holds: 1 - 1/255^3.
constexpr float kGlassMaxPacked = 1.0f - 1.0f / 16581375.0f;

// The packing of a height in [0, 1) into red, green and blue as the glass shaders write it
// (alpha 0), and its reading back; the CPU mirror of the GLSL.
void GlassPack24(float value, float rgb[3]);
float GlassUnpack24(const float rgb[3]);

// Makes the floats of the current block high precision: the 24-bit packed fields lose most of
// their bits at medium precision.
void EmitGlassHighPrecision(FragmentShaderBuilder* fragBuilder);

// Turns the input colour's xy (the glass UV) into glass-centred pixels: declares glassUV, halfW,
// halfH, glassPixel, px and py. p0 holds the half sizes in x and y.
void EmitGlassUVPreamble(FragmentShaderBuilder* fragBuilder, const std::string& p0,
                         const std::string& inputColor);
// Assigns the declared float edgeBand from p1.w (at least 1) and defines the band weight
// function; returns its name.
std::string EmitGlassEdgeBand(FragmentShaderBuilder* fragBuilder, const std::string& p1);
// Defines the face light function of a unit normal and the light direction; returns its name.
std::string EmitGlassFaceLight(FragmentShaderBuilder* fragBuilder);

}  // namespace vexa
