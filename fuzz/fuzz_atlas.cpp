// Fuzz target: an atlas file through the atlas reader, from the JSON to the
// images its frames register (no GL context: nothing is loaded or drawn).
// However broken the file, every image registered must lie on the atlas's
// texture, with positions and sizes from 0 to 65535 that read back as whole
// numbers in that range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <GL/gl.h>

#include "qel_driver.h"
#include "qel_gfx.h"

// The driver's texture loader asks the game for its filter; nothing loads here.
int _QEL_GL_TEXTURE_MAG_FILTER() { return GL_LINEAR; }

static std::string _dir, _path;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/qel_fuzz_atlas_XXXXXX";
    if (!mkdtemp(dir)) abort();
    _dir = dir;
    _path = _dir + "/sheet.json";
    atexit([] {
        unlink(_path.c_str());
        rmdir(_dir.c_str());
    });
    driver_init(0);
    // The reader finds the file by its name in the data directories.
    driver_set_altdir(dir);
    return 0;
}

static bool _in_range(float v) { return v >= 0 && v < 65536; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen(_path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
    gfx_init();
    // The atlas's picture, as gfx_tex_load registers it: texture 1.
    _gfx->tex_data.emplace_back();
    _gfx->tex_data[1].n = 1;
    gfx_atlas_reload(1, _path.c_str());
    for (int i = 1; i < (int)_gfx->img_data.size(); i++) {
        const GfxImage& img = _gfx->img_data[i];
        if (img.n != i || img.tid != 1) abort();
        for (float v : {img.rect.x, img.rect.y, img.rect.w, img.rect.h, img.shape.x, img.shape.y, img.shape.w,
                        img.shape.h})
            if (!_in_range(v)) abort();
        int w = gfx_img_get_width(i), h = gfx_img_get_height(i);
        if (w < 0 || w > 65535 || h < 0 || h > 65535) abort();
    }
    gfx_deinit();
    return 0;
}
