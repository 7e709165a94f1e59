// stb's code, compiled from the headers of Debian's libstb-dev into the content tools:
// decoding BMP and PNG, scaling, and the deflate coder behind the PNG files they write.
// Its warnings are stb's business: the build compiles this file with -w.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
