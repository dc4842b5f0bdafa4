// The graphics layer's CPU side, without a GL context: file lookup, the
// registries, the texture budget with a fake loader, the file watcher with an
// injected clock, the view conversions and the clip stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <GL/gl.h>

#include "capture.h"
#include "fake_clock.h"
#include "headless.h"
#include "qel_driver-tex_load.h"
#include "qel_driver.h"
#include "qel_gfx.h"
#include "tempdir.h"


// A working directory with ./data and an alternative directory, the driver
// state (no window) and the graphics state.
class Gfx : public ::testing::Test {
protected:
    WorkDir dir;
    void SetUp() override {
        // Starts the driver with no window, using the directory "alt" as the alternative lookup
        // directory and fake_tex_load as the loader. The tests below read fake_tex_calls to count
        // real loads.
        headless_open(dir.file("alt"), fake_tex_load);
        driver_set_idiom("desktop");
        // The fake clock starts at 1000000 seconds. Tests move it by setting fake_now, which
        // drives idle times in the budget and quiet periods in the watcher.
        fake_clock_install(1000000);
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, so the clock is still installed while the driver closes.
        fake_clock_remove();
        headless_close();
    }
    // Only a file's existence matters for lookup; its contents are a placeholder, and the fake
    // loader decides the texture size.
    void file(const std::string& path) { write_file(path, "x"); }
    std::string find(const char* name) {
        const char* r = nullptr;
        // _gfx_find prints a trace line to stdout, so it is captured here. A null result becomes
        // "(none)" so cases can compare strings.
        capture_stdout([&] { r = _gfx_find(name); });
        return r ? r : "(none)";
    }
    int tex_load(const char* name) {
        int n;
        // Loading logs to stderr and the lookup traces to stdout, so both are captured to keep
        // test output quiet.
        capture_stderr([&] { capture_stdout([&] { n = gfx_tex_load(name); }); });
        return n;
    }
    int img_load(const char* name) {
        int n;
        capture_stderr([&] { capture_stdout([&] { n = gfx_img_load(name); }); });
        return n;
    }
};

// The cases show the search order. The combined @1x~idiom variant comes first, then @1x, then
// ~idiom, then the plain name. A .tga suffix is tried before .jpg. Directories in the name are
// dropped, and a dot inside a directory such as old.set is not taken as an extension.
TEST_F(Gfx, LookupOrderOfVariantsSuffixesAndDirectories) {
    struct {
        std::vector<std::string> files;
        const char* name;
        const char* found;
    } cases[] = {
        {{"data/hero.png"}, "hero", "hero.png"},
        {{"data/hero.png", "data/hero@1x~desktop.qel"}, "hero", "hero@1x~desktop.qel"},
        {{"data/hero~desktop.png", "data/hero@1x.jpg"}, "hero", "hero@1x.jpg"},
        {{"data/hero.tga", "data/hero~desktop.jpg"}, "hero", "hero~desktop.jpg"},
        {{"data/hero.jpg", "data/hero.tga"}, "hero", "hero.tga"},
        {{"data/hero.qel"}, "hero", "hero.qel"},
        {{"data/hero"}, "hero", "(none)"},  // a name without '.' always gets a suffix
        {{"data/hero.png"}, "gfx/hero.png", "hero.png"},
        {{"data/hero.png.tga"}, "hero.png", "hero.png.tga"},
        {{"data/hero.png", "data/hero@1x.png.jpg"}, "hero.png", "hero@1x.png.jpg"},
        {{"data/hero.tga", "data/old.set/hero.tga"}, "old.set/hero", "hero.tga"},
        {{"data/button.9.png"}, "ui/button.9.png", "button.9.png"},
        // Variants come before directories: each is tried in alt, then data.
        {{"alt/hero.png", "data/hero@1x.png"}, "hero", "hero@1x.png"},
        {{"alt/hero.png", "data/hero.png"}, "hero", "hero.png"},
        {{}, "hero", "(none)"},
    };
    for (const auto& c : cases) {
        // Recreated each pass so the old.set case can write into it; after the first pass mkdir
        // fails on the existing directory and the result is ignored.
        mkdir("data/old.set", 0700);
        for (const auto& f : c.files) file(f);
        EXPECT_EQ(find(c.name), c.found) << c.name << " with " << c.files.size() << " files";
        // Every case's files are removed so the next case starts from an empty data directory.
        for (const auto& f : c.files) remove(f.c_str());
    }
}

TEST_F(Gfx, LookupLineScaleAndIdiom) {
    // The trace shows the name, the base after the last '/', and the extension from the base's
    // first '.'. So button.9.png keeps ".9.png" as its extension.
    std::string out = capture_stdout([] { _gfx_find("gfx/ui/button.9.png"); });
    EXPECT_EQ(out, "_gfx_find(gfx/ui/button.9.png):button:.9.png\n");

    file("data/hero@2x.png");
    file("data/hero@1x.png");
    // A scale of 2.7 selects the @2x file even though an @1x file also exists.
    driver_set_scale(2.7f);
    EXPECT_EQ(find("hero"), "hero@2x.png");
    driver_set_scale(1);
    remove("data/hero@2x.png");
    remove("data/hero@1x.png");

    // An idiom too long for its 32-byte suffix gets no idiom variants, not
    // a cut suffix that would pick another idiom's file.
    std::string idiom(31, 'i');
    file("data/hero.png");
    file("data/hero~" + idiom + ".png");
    file("data/hero~" + idiom.substr(0, 30) + ".png");
    // "~" plus 31 characters plus the terminating NUL needs 33 bytes, one more than the 32-byte
    // suffix. With 30 characters it needs exactly 32, so that idiom still gets its variant.
    driver_set_idiom(idiom.c_str());
    EXPECT_EQ(find("hero"), "hero.png");
    driver_set_idiom(idiom.substr(0, 30).c_str());
    EXPECT_EQ(find("hero"), "hero~" + idiom.substr(0, 30) + ".png");
}

TEST_F(Gfx, LoadRecordsPathNameAndWholeFileImage) {
    file("alt/hero.png");
    file("data/hero.png");
    std::string err;
    int img;
    // stderr is captured inside the stdout capture, so the loader's log and the lookup trace land
    // in separate strings.
    std::string out = capture_stdout([&] { err = capture_stderr([&] { img = gfx_img_load("gfx/hero.png"); }); });
    ASSERT_GT(img, 0);
    int tid = _gfx_get_img(img)->tid;
    ASSERT_GT(tid, 0);
    GfxTexture* t = _gfx_get_tex(tid);
    EXPECT_STREQ(t->name, "gfx/hero.png");
    // Both alt and data hold hero.png. The stored path is the one in alt, so alt is searched first
    // for the same candidate.
    EXPECT_EQ(std::string(t->tex_fname), dir.file("alt/hero.png"));
    EXPECT_EQ(t->loaded, 1);
    EXPECT_EQ(t->tex, 100);
    EXPECT_EQ(t->rect.w, 2048);
    // 2048 * 2048 * 16 / 3 rounds down to 22369621 bytes, about 21.33 MiB. With one texture, the
    // global count equals this entry's count.
    EXPECT_EQ(t->tex_memused, 2048ul * 2048 * 16 / 3);
    EXPECT_EQ(_gfx->memused, t->tex_memused);
    // The width comes from the image's own rectangle (2038), not the texture's 2048.
    EXPECT_EQ(gfx_img_get_width(img), 2038);
    EXPECT_EQ(_gfx_get_img(img)->rect.w, 2038);
    EXPECT_EQ(_gfx_get_img(img)->shape.h, 2038);
    EXPECT_EQ(out, "_gfx_find(gfx/hero.png):hero:.png\n");
    EXPECT_NE(err.find("trying load tex gfx/hero.png\n"), std::string::npos) << err;
    EXPECT_NE(err.find("doing load tex gfx/hero.png (1)\n"), std::string::npos) << err;
    // The reload log line carries the texture index, its name and the full path it was read from.
    EXPECT_NE(err.find("gfx_tex_reload: 1 gfx/hero.png " + dir.file("alt/hero.png") + "\n"), std::string::npos);
    EXPECT_NE(err.find("gfx_tex_load: "), std::string::npos);

    // Cached: the same handles, nothing searched or loaded again.
    EXPECT_EQ(img_load("gfx/hero.png"), img);
    EXPECT_EQ(tex_load("gfx/hero.png"), tid);
    // A second image load and a texture load by name hit the caches; the loader ran only once.
    EXPECT_EQ(fake_tex_calls, 1);
}

TEST_F(Gfx, SecondMissIsSilent) {
    std::string out, err;
    out = capture_stdout([&] { err = capture_stderr([] { EXPECT_EQ(gfx_img_load("nothing"), 0); }); });
    EXPECT_EQ(out, "_gfx_find(nothing):nothing:\n");
    // A miss is logged once for the texture and once for the image, after a single lookup.
    EXPECT_EQ(err, "trying load tex nothing\nunable to find tex nothing\nunable to find img nothing\n");
    file("data/nothing.png");  // too late: the miss is final
    out = capture_stdout([&] { err = capture_stderr([] {
        EXPECT_EQ(gfx_img_load("nothing"), 0);
        EXPECT_EQ(gfx_tex_load("nothing"), 0);
    }); });
    // The cached miss prints neither a lookup trace nor any log line.
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(Gfx, DecodeFailureGivesAnEntryOfZeroSize) {
    file("data/bad.png");
    // The fake loader fails on this file.
    int img = img_load("bad");
    ASSERT_GT(img, 0);
    GfxTexture* t = _gfx_get_tex(_gfx_get_img(img)->tid);
    // The failed decode still gets a real entry (n > 0) marked loaded, with texture 0 and zero
    // size, so later loads return it instead of retrying.
    EXPECT_GT(t->n, 0);
    EXPECT_EQ(t->loaded, 1);
    EXPECT_EQ(t->tex, 0);
    EXPECT_EQ(t->rect.w, 0);
    EXPECT_EQ(t->tex_memused, 0u);
    EXPECT_EQ(gfx_img_get_width(img), 0);
    EXPECT_EQ(gfx_img_get_height(img), 0);
    // A zero-sized image reports a ratio of 1 rather than dividing 0 by 0.
    EXPECT_EQ(gfx_img_get_ratio(img), 1.0f);
    EXPECT_EQ(img_load("bad"), img);
    EXPECT_EQ(fake_tex_calls, 1);  // not tried again until the file changes
}

TEST_F(Gfx, EntryZeroIsNeverWritten) {
    // Index 0 is what a miss returns. The checks below show that no call, including ones given
    // index 0, writes into it.
    EXPECT_EQ(tex_load("lost"), 0);
    EXPECT_EQ(img_load("lost"), 0);
    // A frame registered under a name cached as not found gets its own entry.
    int n = gfx_img_add("lost", 0, GfxRect(1, 2, 3, 4), GfxRect(0, 0, 3, 4));
    EXPECT_GT(n, 0);
    EXPECT_EQ(img_load("lost"), n);
    // Adding the same name again returns the same index and overwrites its rectangles; x becomes
    // 5.
    EXPECT_EQ(gfx_img_add("lost", 0, GfxRect(5, 6, 7, 8), GfxRect(0, 0, 7, 8)), n);
    EXPECT_EQ(_gfx_get_img(n)->rect.x, 5);

    // Reload, check and free given index 0 must leave entry 0 untouched and must not call the
    // loader.
    gfx_tex_reload(0);
    _gfx_tex_check(0);
    _gfx_tex_gl_free(0);
    const GfxImage* i0 = _gfx_get_img(0);
    const GfxTexture* t0 = _gfx_get_tex(0);
    EXPECT_EQ(i0->tid, 0);
    EXPECT_EQ(i0->rect.w, 0);
    EXPECT_EQ(i0->shape.w, 0);
    EXPECT_EQ(t0->loaded, 0);
    EXPECT_EQ(t0->name[0], 0);
    EXPECT_EQ(t0->tex_atime, 0);
    EXPECT_EQ(fake_tex_calls, 0);
}

TEST_F(Gfx, LongNamesNeitherOverflowNorAlias) {
    // a and b are 71 bytes long and differ only in their last byte. Cut to 63 bytes they would
    // share one key.
    std::string a(70, 'a'), b = a;
    a += "1";
    b += "2";
    file("data/" + a + ".png");
    file("data/" + b + ".png");
    std::string err = capture_stderr([&] { EXPECT_EQ(gfx_tex_load(a.c_str()), 0); });
    EXPECT_NE(err.find("tex name longer than 63 bytes: " + a + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("unable to find tex " + a + "\n"), std::string::npos) << err;
    // b is refused too, rather than found under a's cut name.
    EXPECT_EQ(img_load(b.c_str()), 0);
    EXPECT_EQ(fake_tex_calls, 0);

    // 63 bytes fit.
    std::string c(63, 'c');
    file("data/" + c + ".png");
    int img = img_load(c.c_str());
    ASSERT_GT(img, 0);
    EXPECT_EQ(std::string(_gfx_get_tex(_gfx_get_img(img)->tid)->name), c);

    // Candidates too long for the 512-byte lookup buffer are skipped.
    std::string huge(600, 'h');
    // Every candidate built from 600 characters exceeds the 512-byte buffer, so none is tried and
    // the result is a miss.
    EXPECT_EQ(find(huge.c_str()), "(none)");
}

TEST_F(Gfx, LargeTexturesDoNotOverflowTheMemoryCount) {
    // Each texture is 16384 * 16384 * 16 / 3 = 1431655765 bytes. Four of them sum to 5726623060,
    // more than 2^32, so the total only holds in a count wider than 32 bits.
    fake_tex_side = 16384;
    for (const char* n : {"a", "b", "c", "d"}) file(std::string("data/") + n + ".png");
    for (const char* n : {"a", "b", "c", "d"}) ASSERT_GT(img_load(n), 0);
    EXPECT_EQ(_gfx_get_tex(1)->tex_memused, 1431655765ul);
    EXPECT_EQ(_gfx->memused, 4 * 1431655765ul);
}

TEST_F(Gfx, BudgetFreesTheLongestIdleTexturesHighestIndexFirst) {
    for (const char* n : {"a", "b", "c", "d", "e", "bad"}) file(std::string("data/") + n + ".png");
    // This is the per-texture count at the fake loader's 2048 side. The indices are bad 1, a 2, b
    // 3, c 4, d 5, e 6.
    const unsigned long one = 2048ul * 2048 * 16 / 3;  // 21.3 MiB
    // bad is loaded 10 s before the others, so it is the longest idle. It holds no memory, so
    // freeing it would gain nothing.
    fake_now = 2000000 - 10;
    img_load("bad");  // index 1, the longest idle: holds no memory, never a candidate
    fake_now += 10;
    img_load("a");
    img_load("b");
    img_load("c");
    EXPECT_EQ(_gfx->memused, 3 * one);

    // 85.3 MiB, but nothing has been idle for 300 s.
    fake_now += 299;
    // Four textures make 85.33 MiB, over the 80 MiB desktop limit. a, b and c have been idle only
    // 299 s, so nothing is freed and the overrun is only logged.
    std::string err = capture_stderr([] { capture_stdout([] { gfx_img_load("d"); }); });
    EXPECT_EQ(_gfx->memused, 4 * one);
    EXPECT_NE(err.find("_gfx->memused: 85.33M\nQEL_GFX_MEMMAX: 80.00M exceeded by 5.00\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("_gfx_tex_recycle:"), std::string::npos);

    // a, b, c tie at 300 s: c, then b go; a stays once under budget.
    fake_now += 1;
    // Loading e brings the total to five textures, 106.67 MiB. Freeing c (index 4) leaves 85.33,
    // still over, so b (index 3) goes next, leaving 64 MiB. a stays, and d is idle only 1 s.
    err = capture_stderr([] { capture_stdout([] { gfx_img_load("e"); }); });
    size_t c_at = err.find("_gfx_tex_recycle: 4 (c)"), b_at = err.find("_gfx_tex_recycle: 3 (b)");
    ASSERT_NE(b_at, std::string::npos) << err;
    EXPECT_LT(c_at, b_at);
    EXPECT_EQ(err.find("_gfx_tex_recycle: 2"), std::string::npos);
    EXPECT_EQ(err.find("_gfx_tex_recycle: 1"), std::string::npos);
    EXPECT_EQ(_gfx->memused, 3 * one);
    for (int n : {3, 4}) {
        EXPECT_EQ(_gfx_get_tex(n)->loaded, 0);
        EXPECT_EQ(_gfx_get_tex(n)->tex, 0);
        EXPECT_EQ(_gfx_get_tex(n)->tex_memused, 0u);
        // The rectangle survives the free, so sizes stay known while the texture is unloaded.
        EXPECT_EQ(_gfx_get_tex(n)->rect.w, 2048);  // kept for the reload
    }
    EXPECT_EQ(_gfx_get_tex(1)->loaded, 1);
    EXPECT_EQ(_gfx_get_tex(2)->loaded, 1);

    // Drawing c by name brings it back from its stored path, same handles.
    int img = _gfx->img_map["c"];
    std::string out;
    out = capture_stdout([&] { err = capture_stderr([&] { EXPECT_EQ(gfx_img_load("c"), img); }); });
    EXPECT_EQ(out, "");
    // No lookup trace on stdout, and the first log line names the stored path. The freed texture
    // is reloaded from that path without searching again.
    EXPECT_EQ(err.rfind("gfx_tex_reload: 4 c ./data/c.png\n", 0), 0u) << err;
    EXPECT_EQ(_gfx_get_tex(4)->loaded, 1);
    EXPECT_NE(_gfx_get_tex(4)->tex, 0);
    // The reload stamps the access time with the current clock.
    EXPECT_EQ(_gfx_get_tex(4)->tex_atime, fake_now);
}

TEST_F(Gfx, SmallDevicesHaveA32MiBBudget) {
    // The phone idiom lowers the limit to 32 MiB.
    driver_set_idiom("phone");
    for (const char* n : {"a", "b"}) file(std::string("data/") + n + ".png");
    fake_now = 3000000;
    img_load("a");
    fake_now += 300;
    // a (21.33 MiB) has been idle 300 s. Loading b makes 42.67 MiB, over 32, so a (index 1) is
    // freed and b stays.
    std::string err = capture_stderr([] { capture_stdout([] { gfx_img_load("b"); }); });
    EXPECT_NE(err.find("QEL_GFX_MEMMAX: 32.00M exceeded by"), std::string::npos) << err;
    EXPECT_EQ(_gfx_get_tex(1)->loaded, 0);
    EXPECT_EQ(_gfx_get_tex(2)->loaded, 1);
}

TEST_F(Gfx, WatcherReloadsQuietChangedFilesOncePerSecond) {
    file("data/a.png");
    fake_now = 4000000;
    // The file is stamped 100 s before now, so the initial load sees an old, quiet file.
    set_mtime("data/a.png", fake_now - 100);
    gfx_reload_auto();
    int img = img_load("a");
    ASSERT_EQ(fake_tex_calls, 1);
    int tex = _gfx_get_tex(1)->tex;
    auto watch = [](time_t now) {
        fake_now = now;
        capture_stderr([] { gfx_reload_auto(); });
    };

    set_mtime("data/a.png", 4000005);
    // The watcher compares each loaded file's stamp with the stored one. It waits until now is at
    // least 2 s past the new stamp before reloading, as the next two steps show.
    watch(4000006);  // changed 1 s ago: left alone
    EXPECT_EQ(fake_tex_calls, 1);
    watch(4000007);  // quiet for 2 s: reloaded in place
    EXPECT_EQ(fake_tex_calls, 2);
    EXPECT_EQ(_gfx_get_tex(1)->tex_mtime.sec, 4000005);
    // The reload replaces the texture object in place; the stored stamp updates, and the image
    // handle for "a" is unchanged.
    EXPECT_NE(_gfx_get_tex(1)->tex, tex);
    EXPECT_EQ(_gfx->img_map["a"], img);
    watch(4000008);  // unchanged since
    EXPECT_EQ(fake_tex_calls, 2);

    // Within one second the watcher works once.
    set_mtime("data/a.png", 4000009);
    watch(4000020);
    EXPECT_EQ(fake_tex_calls, 3);
    set_mtime("data/a.png", 4000010);
    // A second pass in second 4000020 does nothing even though the stamp changed. The change is
    // picked up in the next second.
    watch(4000020);
    EXPECT_EQ(fake_tex_calls, 3);
    watch(4000021);
    EXPECT_EQ(fake_tex_calls, 4);

    // A texture the budget freed comes back when its file changes.
    _gfx_tex_gl_free(1);
    set_mtime("data/a.png", 4000030);
    watch(4000040);
    EXPECT_EQ(fake_tex_calls, 5);
    EXPECT_EQ(_gfx_get_tex(1)->loaded, 1);

    // A deleted file has an empty stamp and is left alone.
    remove("data/a.png");
    // After the file is removed, the watcher makes no load call.
    watch(4000050);
    EXPECT_EQ(fake_tex_calls, 5);
}

// View (0, 0, 800, 600), canvas 400 x 300.
class GfxView : public Gfx {
protected:
    void SetUp() override {
        Gfx::SetUp();
        // The 800 x 600 view holds the 400 x 300 canvas exactly at scale 2. At scale 1 the canvas
        // sits centred, with its origin at (200, 150).
        gfx_set_view(0, 0, 800, 600);
        gfx_set_size(400, 300);
    }
    void view(float scale, float orient, int sx, int sy) {
        gfx_set_scale(scale);
        gfx_set_orient(orient);
        gfx_set_shift(sx, sy);
    }
};

TEST_F(GfxView, PointsBothWays) {
    struct {
        float scale, orient;
        int sx, sy;
        float lx, ly, wx, wy;
    } cases[] = {
        {2, 0, 0, 0, 0, 0, 0, 0},
        {2, 0, 0, 0, 200, 150, 400, 300},
        {2, 0, -100, -50, 100, 50, 0, 0},
        {1, 0, 0, 0, 0, 0, 200, 150},
        {1, 90, 0, 0, 300, 150, 400, 400},   // right of the centre lands below it
        {1, 90, 0, 0, 200, 50, 500, 300},    // above the centre lands right of it
        {2, 90, -100, -50, 100, 50, 700, -100}, // the shift moves the canvas origin
        {2, 90, -100, -50, 350, 250, 300, 400},
        {1, -90, 10, 20, 0, 0, 270, 490},
    };
    // The window point is view centre + scale * rotate(canvas point - canvas centre + shift). For
    // example, scale 2, turn 90, shift (-100, -50) and point (100, 50) give (-200, -150). Turning
    // 90 maps (x, y) to (-y, x), giving (150, -200). Doubling and adding (400, 300) gives (700,
    // -100).
    for (const auto& c : cases) {
        view(c.scale, c.orient, c.sx, c.sy);
        GfxRect w = gfx_pos_to_hwpos(GfxRect(c.lx, c.ly, 7, 8));
        EXPECT_NEAR(w.x, c.wx, 1e-3) << c.orient << " " << c.lx << "," << c.ly;
        EXPECT_NEAR(w.y, c.wy, 1e-3) << c.orient << " " << c.lx << "," << c.ly;
        EXPECT_EQ(w.w, 7);
        EXPECT_EQ(w.h, 8);
        // Each case is also run backwards, so the reverse conversion must return the canvas point
        // within 1e-3.
        GfxRect l = gfx_hwpos_to_pos(GfxRect(c.wx, c.wy, 7, 8));
        EXPECT_NEAR(l.x, c.lx, 1e-3) << c.orient << " " << c.wx << "," << c.wy;
        EXPECT_NEAR(l.y, c.ly, 1e-3) << c.orient << " " << c.wx << "," << c.wy;
    }
}

TEST_F(GfxView, OddCanvasHalvesExactly) {
    gfx_set_size(255, 101);
    view(1, 0, 0, 0);
    // The canvas centre of 255 x 101 is (127.5, 50.5). It lands exactly on the view centre, so the
    // halving keeps the fraction.
    GfxRect w = gfx_pos_to_hwpos(GfxRect(127.5f, 50.5f, 0, 0));
    EXPECT_EQ(w.x, 400);
    EXPECT_EQ(w.y, 300);
}

TEST_F(GfxView, RectanglesConvertTheirDiagonal) {
    view(1, 90, 0, 0);
    // At 90° the corner (200, 150) maps to (400, 300), and the opposite corner (300, 200) maps to
    // (350, 400). The width and height are the diagonal's difference, so the width comes out as
    // -50.
    GfxRect r = gfx_rect_to_hwrect(GfxRect(200, 150, 100, 50));
    EXPECT_NEAR(r.x, 400, 1e-3);
    EXPECT_NEAR(r.y, 300, 1e-3);
    EXPECT_NEAR(r.w, -50, 1e-3);
    EXPECT_NEAR(r.h, 100, 1e-3);
    GfxRect back = gfx_hwrect_to_rect(r);
    EXPECT_NEAR(back.x, 200, 1e-3);
    EXPECT_NEAR(back.y, 150, 1e-3);
    EXPECT_NEAR(back.w, 100, 1e-3);
    EXPECT_NEAR(back.h, 50, 1e-3);
}

TEST_F(GfxView, PointerEventsOnlyAreCorrected) {
    view(2, 0, -100, -50);
    Event m(EVT_MOTION);
    m.x = 400;
    m.y = 300;
    m.dx = 10;
    m.b = 3;
    // At scale 2 with shift (-100, -50): (400 - 400) / 2 + 200 + 100 = 300 and (300 - 300) / 2 +
    // 150 + 50 = 200. The delta dx is divided by the scale. The raw values stay in _x and _dx, and
    // the button is untouched.
    gfx_event_correct(&m);
    EXPECT_FLOAT_EQ(m.x, 300);
    EXPECT_FLOAT_EQ(m.y, 200);
    EXPECT_FLOAT_EQ(m.dx, 5);
    EXPECT_FLOAT_EQ(m.dy, 0);
    EXPECT_EQ(m._x, 400);
    EXPECT_EQ(m._dx, 10);
    EXPECT_EQ(m.b, 3);

    view(1, 90, 0, 0);
    Event turned(EVT_MOTION);
    turned.x = 400;
    turned.y = 300;
    turned.dy = 10;
    gfx_event_correct(&turned);
    // The inverse of the 90° turn maps (x, y) to (y, -x), so (0, 10) becomes (10, 0).
    EXPECT_NEAR(turned.dx, 10, 1e-4);  // turned back by the rotation
    EXPECT_NEAR(turned.dy, 0, 1e-4);

    // Only EVT_MOTION is converted among these. The others, EVT_MOUSEMOTION included, keep their
    // coordinates and leave _x at 0.
    for (int type : {EVT_MOUSEDOWN, EVT_TOUCHDOWN, EVT_MOUSEMOTION, EVT_KEYDOWN}) {
        Event e(type);
        e.x = 400;
        e.y = 300;
        gfx_event_correct(&e);
        EXPECT_EQ(e.x, 400);
        EXPECT_EQ(e._x, 0);
    }
}

// The wheel's position is a point of the view, but its steps are notches: a
// notch is 1 at every scale and turn, as the driver counted it.
TEST_F(GfxView, WheelNotchesStayCountsAtEveryScale) {
    struct {
        int vw, vh, cw, ch;  // window (viewport) and canvas sizes
        float scale, orient;
        float wx, wy;  // pointer in the window
        float lx, ly;  // and in the view
    } cases[] = {
        {800, 600, 400, 300, 1, 0, 420, 310, 220, 160},
        {800, 600, 400, 300, 2, 0, 420, 310, 210, 155},
        {800, 600, 400, 300, 2.5f, 0, 420, 310, 208, 154},
        {800, 600, 400, 300, 4, 0, 420, 310, 205, 152.5f},
        {1280, 720, 320, 180, 4, 0, 660, 380, 165, 95},  // 320 x 180 filling 1280 x 720
        {800, 600, 400, 300, 2, 90, 420, 310, 205, 140},
    };
    const float notches[][2] = {{0, -1}, {0, 1}, {1, 0}, {0, -3}};
    for (const auto& c : cases) {
        gfx_set_view(0, 0, c.vw, c.vh);
        gfx_set_size(c.cw, c.ch);
        view(c.scale, c.orient, 0, 0);
        for (const auto& n : notches) {
            Event e(EVT_WHEEL);
            e.x = c.wx;
            e.y = c.wy;
            e.dx = n[0];
            e.dy = n[1];
            // The position is converted as for motion, with no shift. For example, at scale 2:
            // (420 - 400) / 2 + 200 = 210. The notch counts pass through unchanged and are also
            // copied into _dy.
            gfx_event_correct(&e);
            std::string at = std::to_string(c.cw) + "x" + std::to_string(c.ch) + " in " + std::to_string(c.vw) +
                             "x" + std::to_string(c.vh) + " scale " + std::to_string(c.scale) + " turn " +
                             std::to_string(c.orient) + ", notch " + std::to_string(n[0]) + "," +
                             std::to_string(n[1]);
            EXPECT_EQ(e.dx, n[0]) << at;
            EXPECT_EQ(e.dy, n[1]) << at;
            EXPECT_NEAR(e.x, c.lx, 1e-3) << at;
            EXPECT_NEAR(e.y, c.ly, 1e-3) << at;
            EXPECT_EQ(e._x, c.wx) << at;
            EXPECT_EQ(e._y, c.wy) << at;
            EXPECT_EQ(e._dy, n[1]) << at;
        }
    }
}

TEST_F(GfxView, FocusIsConvertedWhenAskedFor) {
    view(2, 0, 0, 0);
    // The focus is stored in canvas terms and converted only when read, so the scale change on the
    // next line still applies. (10, 20) at scale 1 becomes (210, 170).
    gfx_focus(GfxRect(10, 20, 30, 40));
    view(1, 0, 0, 0);  // a view change after focusing counts
    GfxRect r = _gfx_get_focus_fixed();
    EXPECT_FLOAT_EQ(r.x, 210);
    EXPECT_FLOAT_EQ(r.y, 170);
    EXPECT_FLOAT_EQ(r.w, 30);
    EXPECT_FLOAT_EQ(r.h, 40);
    // After blur the focus reads as a zero-sized rectangle at (200, 150), where canvas (0, 0)
    // lands at scale 1.
    gfx_blur();
    r = _gfx_get_focus_fixed();
    EXPECT_FLOAT_EQ(r.x, 200);
    EXPECT_FLOAT_EQ(r.y, 150);
    EXPECT_EQ(r.w, 0);
    EXPECT_EQ(r.h, 0);
}

TEST_F(GfxView, ViewportFollowsTheWindowAtTheNextProjection) {
    // Resizing the window does not move the viewport at once; it still reports 800 wide until the
    // next gfx_ortho.
    driver_set_size(1000, 500);
    int x, y, w, h;
    gfx_get_view(&x, &y, &w, &h);
    EXPECT_EQ(w, 800);
    gfx_ortho();
    gfx_get_view(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 500);
    // An unchanged window leaves a viewport set by hand alone.
    gfx_set_view(5, 5, 10, 10);
    gfx_ortho();
    gfx_get_view(&x, &y, &w, &h);
    EXPECT_EQ(w, 10);
}

static void _expect_rect(const GfxRect& r, float x, float y, float w, float h, const char* what) {
    // The what label tells a failing rectangle check apart from a failing texture coordinate
    // check.
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.w, w) << what;
    EXPECT_FLOAT_EQ(r.h, h) << what;
}

TEST_F(Gfx, ClipCuts) {
    struct {
        GfxRect clip, rect;
        bool visible;
        GfxRect out, coords;
    } cases[] = {
        {{0, 0, 200, 200}, {-50, 0, 100, 100}, true, {0, 0, 50, 100}, {0.5f, 0, 0.5f, 1}},
        {{0, 0, 200, 200}, {150, 150, 100, 100}, true, {150, 150, 50, 50}, {0, 0, 0.5f, 0.5f}},
        {{0, 0, 200, 200}, {10, -30, 20, 40}, true, {10, 0, 20, 10}, {0, 0.75f, 1, 0.25f}},
        {{0, 0, 200, 200}, {10, 10, 20, 20}, true, {10, 10, 20, 20}, {0, 0, 1, 1}},
        {{0, 0, 200, 200}, {-50, -50, 300, 300}, true, {0, 0, 200, 200}, {1 / 6.f, 1 / 6.f, 2 / 3.f, 2 / 3.f}},
        {{0, 0, 200, 200}, {200, 0, 10, 10}, false, {}, {}},
        {{0, 0, 200, 200}, {-10, 0, 10, 10}, false, {}, {}},
        {{0, 0, 200, 200}, {0, 250, 10, 10}, false, {}, {}},
        {{0, 0, 200, 200}, {0, 0, 0, 10}, false, {}, {}},
        {{0, 0, 200, 200}, {0, 0, -10, 10}, false, {}, {}},
        {{0, 0, 0, 0}, {0, 0, 10, 10}, false, {}, {}},
    };
    for (const auto& c : cases) {
        GfxRect r = c.rect, t(0, 0, 1, 1);
        // _gfx_clip_test cuts the rectangle to the clip and cuts the texture coordinates by the
        // same fractions. For example, x -50 with width 100 loses half, so the coordinates become
        // x 0.5, width 0.5. A rectangle only touching an edge, one with a width of zero or less,
        // or a zero clip makes it return false.
        EXPECT_EQ(_gfx_clip_test(c.clip, &r, &t), c.visible) << c.rect.x << "," << c.rect.y;
        if (!c.visible) continue;
        _expect_rect(r, c.out.x, c.out.y, c.out.w, c.out.h, "rect");
        _expect_rect(t, c.coords.x, c.coords.y, c.coords.w, c.coords.h, "coords");
    }
}

TEST_F(Gfx, ClipStack) {
    // Nothing pushed: every rectangle passes unchanged, even an empty one.
    GfxRect r(-5, -5, -3, 0);
    // A null texture rectangle is accepted.
    EXPECT_TRUE(_gfx_clip(&r, nullptr));
    _expect_rect(r, -5, -5, -3, 0, "unclipped");

    // A clip pushed under a translation keeps covering the same canvas area.
    gfx_translate(10, 20);
    // The clip is taken under the current translation, so it covers canvas (10, 20) to (60, 70).
    // Under the same translation it reads back as (0, 0, 50, 50).
    gfx_clip(0, 0, 50, 50);
    r = GfxRect(0, 0, 100, 100);
    EXPECT_TRUE(_gfx_clip(&r, nullptr));
    _expect_rect(r, 0, 0, 50, 50, "same translation");
    gfx_translate(-10, -20);
    r = GfxRect(0, 0, 100, 100);
    EXPECT_TRUE(_gfx_clip(&r, nullptr));
    _expect_rect(r, 10, 20, 50, 50, "translation undone");

    // A nested push is cut to its parent; one outside it shows nothing.
    gfx_clip(40, 40, 100, 100);
    r = GfxRect(0, 0, 100, 100);
    EXPECT_TRUE(_gfx_clip(&r, nullptr));
    // The push is intersected with the first clip (10..60, 20..70), giving x 40..60 and y 40..70.
    _expect_rect(r, 40, 40, 20, 30, "nested");
    gfx_clip(500, 0, 10, 10);
    r = GfxRect(0, 0, 1000, 1000);
    EXPECT_FALSE(_gfx_clip(&r, nullptr));
    gfx_unclip();
    gfx_unclip();

    // Beyond eight pushes nothing clipped draws until the depth is 8 again.
    for (int i = 1; i <= 9; i++) gfx_clip(0, 0, 60 - 2 * i, 100);
    // The depth is 10: the first clip plus nine pushes.
    EXPECT_EQ(_gfx->clip_n, 10);
    r = GfxRect(0, 0, 10, 10);
    EXPECT_FALSE(_gfx_clip(&r, nullptr));
    gfx_unclip();
    EXPECT_FALSE(_gfx_clip(&r, nullptr));
    gfx_unclip();
    r = GfxRect(0, 0, 200, 200);
    EXPECT_TRUE(_gfx_clip(&r, nullptr));
    // At depth 8 the innermost push is i = 7, with width 46 from (0, 0). Cut to the first clip
    // this gives x 10..46 and y 20..70.
    _expect_rect(r, 10, 20, 36, 50, "eighth");
    // Extra unclips stop at zero and do not drive the depth negative.
    for (int i = 0; i < 20; i++) gfx_unclip();
    EXPECT_EQ(_gfx->clip_n, 0);
}

TEST_F(Gfx, TilingWithNoPositiveSizeReturns) {
    for (int sz : {0, -4}) {
        gfx_img_tile(0, 0, 0, 100, 100, sz);
        gfx_tex_box_slow(1, 0, 0, 100, 100, sz);
    }
    // A tile size of 0 or -4 returns without leaving a clip pushed.
    EXPECT_EQ(_gfx->clip_n, 0);
}
