#pragma once

// Extension enums the backend uses that the ES 3.2 headers do not define.
#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif
#ifndef GL_TEXTURE_EXTERNAL_OES
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif
#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif
#ifndef GL_MULTISAMPLE_EXT
#define GL_MULTISAMPLE_EXT 0x809D
#endif
#ifndef GL_FETCH_PER_SAMPLE_ARM
#define GL_FETCH_PER_SAMPLE_ARM 0x8F65
#endif
