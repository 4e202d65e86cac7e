/* Writes the ICC profiles and YCCK JPEGs the codec fixtures need:
 *   cmyk.icc  a CMYK output profile (A2B0/B2A0 tables) whose curve differs from the plain
 *             ink formula, so decodes that use it are told apart from those that do not;
 *   p3.icc    an RGB display profile with Display P3 primaries and the sRGB curve;
 *   srgb.icc  Little CMS's sRGB profile;
 *   ycck.jpg / ycck_icc.jpg  YCCK JPEGs (Adobe marker, inverted ink) from a raw CMYK file.
 * Usage: make_profiles <out dir> <raw cmyk file> <width> <height>
 */
#include <jpeglib.h>
#include <lcms2.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static cmsHTRANSFORM g_rgbToLab, g_labToRgb;

static int cmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  cmsUInt16Number rgb[3];
  rgb[0] = (cmsUInt16Number)(pow((1 - c) * (1 - k), 1.25) * 65535 + 0.5);
  rgb[1] = (cmsUInt16Number)(pow((1 - m) * (1 - k), 1.25) * 65535 + 0.5);
  rgb[2] = (cmsUInt16Number)(pow((1 - y) * (1 - k), 1.25) * 65535 + 0.5);
  cmsDoTransform(g_rgbToLab, rgb, out, 1);
  return 1;
}

static int labToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  cmsUInt16Number rgb[3];
  cmsDoTransform(g_labToRgb, in, rgb, 1);
  double r = pow(rgb[0] / 65535.0, 0.8), g = pow(rgb[1] / 65535.0, 0.8), b = pow(rgb[2] / 65535.0, 0.8);
  double mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  double k = 1 - mx;
  double d = mx > 0 ? mx : 1;
  out[0] = (cmsUInt16Number)(((mx - r) / d) * 65535 + 0.5);
  out[1] = (cmsUInt16Number)(((mx - g) / d) * 65535 + 0.5);
  out[2] = (cmsUInt16Number)(((mx - b) / d) * 65535 + 0.5);
  out[3] = (cmsUInt16Number)(k * 65535 + 0.5);
  return 1;
}

static void writeYcck(const char* path, const unsigned char* cmyk, int w, int h, const cmsUInt8Number* icc,
                      cmsUInt32Number iccSize) {
  struct jpeg_compress_struct cinfo;
  struct jpeg_error_mgr jerr;
  FILE* f = fopen(path, "wb");
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCCK);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  if (icc) jpeg_write_icc_profile(&cinfo, icc, iccSize);
  unsigned char* row = malloc(w * 4);
  while (cinfo.next_scanline < cinfo.image_height) {
    /* Adobe convention: stored ink is inverted. */
    for (int i = 0; i < w * 4; ++i) row[i] = 255 - cmyk[cinfo.next_scanline * w * 4 + i];
    JSAMPROW r = row;
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  fclose(f);
  free(row);
}

static void logError(cmsContext id, cmsUInt32Number code, const char* text) {
  fprintf(stderr, "lcms: %s\n", text);
}

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  char path[1024];
  cmsSetLogErrorHandler(logError);
  cmsHPROFILE lab = cmsCreateLab4Profile(NULL);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  g_rgbToLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
  g_labToRgb = cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);

  cmsHPROFILE cmyk = cmsCreateProfilePlaceholder(NULL);
  cmsSetProfileVersion(cmyk, 2.1);
  cmsSetDeviceClass(cmyk, cmsSigOutputClass);
  cmsSetColorSpace(cmyk, cmsSigCmykData);
  cmsSetPCS(cmyk, cmsSigLabData);
  cmsMLU* desc = cmsMLUalloc(NULL, 1);
  cmsMLUsetASCII(desc, "en", "US", "Fixture CMYK");
  cmsWriteTag(cmyk, cmsSigProfileDescriptionTag, desc);
  cmsWriteTag(cmyk, cmsSigCopyrightTag, desc);
  cmsWriteTag(cmyk, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* a2b = cmsPipelineAlloc(NULL, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(NULL, 5, 4, 3, NULL);
  cmsStageSampleCLut16bit(clut, cmykToLab, NULL, 0);
  cmsPipelineInsertStage(a2b, cmsAT_BEGIN, clut);
  cmsWriteTag(cmyk, cmsSigAToB0Tag, a2b);
  cmsPipeline* b2a = cmsPipelineAlloc(NULL, 3, 4);
  cmsStage* clut2 = cmsStageAllocCLut16bit(NULL, 5, 3, 4, NULL);
  cmsStageSampleCLut16bit(clut2, labToCmyk, NULL, 0);
  cmsPipelineInsertStage(b2a, cmsAT_BEGIN, clut2);
  cmsWriteTag(cmyk, cmsSigBToA0Tag, b2a);
  snprintf(path, sizeof path, "%s/cmyk.icc", argv[1]);
  cmsSaveProfileToFile(cmyk, path);

  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(NULL, 4, params);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p3Profile = cmsCreateRGBProfile(&white, &p3, curves);
  snprintf(path, sizeof path, "%s/p3.icc", argv[1]);
  cmsSaveProfileToFile(p3Profile, path);
  snprintf(path, sizeof path, "%s/srgb.icc", argv[1]);
  cmsSaveProfileToFile(srgb, path);

  int w = atoi(argv[3]), h = atoi(argv[4]);
  unsigned char* raw = malloc(w * h * 4);
  FILE* f = fopen(argv[2], "rb");
  if (!f || fread(raw, 1, w * h * 4, f) != (size_t)(w * h * 4)) return 3;
  fclose(f);
  snprintf(path, sizeof path, "%s/cmyk.icc", argv[1]);
  FILE* pf = fopen(path, "rb");
  fseek(pf, 0, SEEK_END);
  long iccSize = ftell(pf);
  fseek(pf, 0, SEEK_SET);
  unsigned char* icc = malloc(iccSize);
  fread(icc, 1, iccSize, pf);
  fclose(pf);
  snprintf(path, sizeof path, "%s/ycck.jpg", argv[1]);
  writeYcck(path, raw, w, h, NULL, 0);
  snprintf(path, sizeof path, "%s/ycck_icc.jpg", argv[1]);
  writeYcck(path, raw, w, h, icc, (cmsUInt32Number)iccSize);
  return 0;
}
