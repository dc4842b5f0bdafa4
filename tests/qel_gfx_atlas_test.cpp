// Sprite atlases without a GL context: the frames an atlas file registers,
// their names and rectangles, what broken or missing files register, and the
// file watcher reading a changed atlas again (with an injected clock).
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

#include "capture.h"
#include "fake_clock.h"
#include "headless.h"
#include "qel_driver.h"
#include "qel_gfx.h"
#include "tempdir.h"

namespace {

// Every picture decodes as 64 x 64 pixels on a 64 x 64 texture.
int _fake_calls = 0;
int _fake_load(const char*, int* w, int* h, int* tw, int* th) {
    _fake_calls++;
    *w = *h = *tw = *th = 64;
    return 500 + _fake_calls;
}

// One entry of "frames".
std::string frame(const std::string& key, int x, int y, int w, int h, int ox = 0, int oy = 0, int sw = 0,
                  int sh = 0) {
    char buf[512];
    snprintf(buf, sizeof buf,
             "\"%s\":{\"frame\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d},\"rotated\":false,"
             "\"spriteSourceSize\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d},\"sourceSize\":{\"w\":%d,\"h\":%d}}",
             key.c_str(), x, y, w, h, ox, oy, w, h, sw ? sw : w, sh ? sh : h);
    return buf;
}

// One entry of "frames" with its numbers as JSON text: "frame" (1, 2, 3, 4),
// "spriteSourceSize" (0, 0, 3, 4) and "sourceSize" (3, 4), one of them
// (rect, field) given as value instead.
std::string frame_with(const std::string& key, const std::string& rect, const std::string& field,
                       const std::string& value) {
    struct {
        const char* rect;
        const char* fields;
        const char* values[4];
    } rects[] = {
        {"frame", "xywh", {"1", "2", "3", "4"}},
        {"spriteSourceSize", "xywh", {"0", "0", "3", "4"}},
        {"sourceSize", "wh", {"3", "4"}},
    };
    std::string out = "\"" + key + "\":{";
    for (auto& r : rects) {
        out += std::string(out.back() == '{' ? "" : ",") + "\"" + r.rect + "\":{";
        for (int f = 0; r.fields[f]; f++) {
            bool given = rect == r.rect && field[0] == r.fields[f];
            out += std::string(f ? "," : "") + "\"" + r.fields[f] + "\":" + (given ? value : r.values[f]);
        }
        out += "}";
    }
    return out + "}";
}

std::string atlas(const std::string& frames) { return "{\"frames\":{" + frames + "},\"meta\":{\"scale\":\"1\"}}"; }

void expect_rect(const GfxRect& r, float x, float y, float w, float h, const std::string& what) {
    EXPECT_EQ(r.x, x) << what;
    EXPECT_EQ(r.y, y) << what;
    EXPECT_EQ(r.w, w) << what;
    EXPECT_EQ(r.h, h) << what;
}

class Atlas : public ::testing::Test {
protected:
    WorkDir dir;
    void SetUp() override {
        headless_open(dir.file("alt"), _fake_load);
        driver_set_idiom("desktop");
        fake_clock_install(2000000);
        _fake_calls = 0;
    }
    void TearDown() override {
        fake_clock_remove();
        headless_close();
    }
    // Loads an atlas; its stderr.
    std::string load(const char* name) {
        std::string err;
        capture_stdout([&] { err = capture_stderr([&] { gfx_atlas_load(name); }); });
        return err;
    }
    int image(const char* name) {
        auto it = _gfx->img_map.find(name);
        return it == _gfx->img_map.end() ? -1 : it->second;
    }
    void watch(time_t now) {
        fake_now = now;
        capture_stdout([] { capture_stderr([] { gfx_reload_auto(); }); });
    }
};

}  // namespace

TEST_F(Atlas, FramesBecomeImagesOnTheAtlasTexture) {
    write_file("data/sheet.png", "x");
    write_file("data/sheet.json", atlas(frame("hero.png", 10, 20, 30, 40, 2, 3, 34, 46) + "," +
                                        frame("walk_01.png", 0, 0, 8, 8) + "," +
                                        frame("ui/ok.button.png", 8, 0, 4, 4) + "," + frame("plain", 1, 2, 3, 4)));
    std::string err = load("sheet");
    EXPECT_NE(err.find("gfx_atlas_load: sheet.json\n"), std::string::npos) << err;
    int tid = _gfx->tex_map["sheet"];
    ASSERT_GT(tid, 0);
    EXPECT_STREQ(_gfx_get_tex(tid)->atlas_fname, "./data/sheet.json");
    EXPECT_EQ(_gfx_get_tex(tid)->atlas_mtime, driver_file_stamp("data/sheet.json"));

    int hero = image("hero");
    ASSERT_GT(hero, 0);
    EXPECT_EQ(_gfx_get_img(hero)->tid, tid);
    expect_rect(_gfx_get_img(hero)->rect, 10, 20, 30, 40, "hero rect");
    expect_rect(_gfx_get_img(hero)->shape, 2, 3, 34, 46, "hero shape");
    EXPECT_EQ(gfx_img_get_width(hero), 34);
    // Names are cut at the last '.' only.
    EXPECT_GT(image("walk_01"), 0);
    EXPECT_GT(image("ui/ok.button"), 0);
    expect_rect(_gfx_get_img(image("plain"))->rect, 1, 2, 3, 4, "plain");
    EXPECT_EQ(image("hero.png"), -1);
    // The whole picture is an image too; drawing a frame by name finds it.
    EXPECT_GT(image("sheet"), 0);
    capture_stderr([&] { EXPECT_EQ(gfx_img_load("hero"), hero); });

    // A second load reads nothing.
    write_file("data/sheet.json", atlas(frame("hero.png", 0, 0, 1, 1)));
    load("sheet");
    expect_rect(_gfx_get_img(hero)->rect, 10, 20, 30, 40, "hero after a second load");
    EXPECT_EQ(_fake_calls, 1);
}

// The JSON file is found like a picture: scale and idiom variants first, in
// the alternative directory before the data directory, directories dropped.
TEST_F(Atlas, TheJsonFileIsLookedUpLikeAPicture) {
    write_file("data/sheet.png", "x");
    write_file("data/sheet.json", atlas(frame("a.png", 1, 1, 1, 1)));
    write_file("alt/sheet~desktop.json", atlas(frame("a.png", 2, 2, 2, 2)));
    load("gfx/sheet");
    EXPECT_EQ(std::string(_gfx_get_tex(_gfx->tex_map["gfx/sheet"])->atlas_fname), dir.file("alt/sheet~desktop.json"));
    expect_rect(_gfx_get_img(image("a"))->rect, 2, 2, 2, 2, "from the idiom variant");
}

// A name asked for as a plain picture first has no atlas: its frames never
// come, and it is not read again.
TEST_F(Atlas, AnEarlierPictureRequestKeepsTheAtlasUnread) {
    write_file("data/sheet.png", "x");
    write_file("data/sheet.json", atlas(frame("a.png", 1, 1, 1, 1)));
    capture_stderr([] { capture_stdout([] { gfx_img_load("sheet"); }); });
    EXPECT_EQ(load("sheet"), "");
    EXPECT_EQ(image("a"), -1);
}

// Files that do not give an atlas register nothing, each with a line of its
// own, and leave entry 0 (which means none) untouched.
TEST_F(Atlas, BrokenAtlasesRegisterNothing) {
    write_file("data/nojson.png", "x");
    write_file("data/bad.png", "x");
    write_file("data/bad.json", "{\"frames\":{" + frame("early.png", 1, 1, 1, 1) + "}, oops");
    write_file("data/cut.png", "x");
    write_file("data/cut.json", "{\"frames\":{" + frame("early.png", 1, 1, 1, 1) + ",");
    write_file("data/empty.png", "x");
    write_file("data/empty.json", "");
    write_file("data/list.png", "x");
    write_file("data/list.json", "{\"frames\":[{\"frame\":{\"x\":1}}]}");
    write_file("data/top.png", "x");
    write_file("data/top.json", "[1,2]");
    write_file("data/nopicture.json", atlas(frame("ghost.png", 1, 1, 1, 1)));
    struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"nopicture", "atlas nopicture: no picture, no frames registered\n"},
        {"nojson", "atlas nojson: file nojson.json not found, no frames registered\n"},
        {"bad", "atlas ./data/bad.json: not valid JSON, no frames registered\n"},
        {"cut", "atlas ./data/cut.json: not valid JSON, no frames registered\n"},
        {"empty", "atlas ./data/empty.json: no \"frames\" object, no frames registered\n"},
        {"list", "atlas ./data/list.json: no \"frames\" object, no frames registered\n"},
        {"top", "atlas ./data/top.json: no \"frames\" object, no frames registered\n"},
    };
    size_t images = _gfx->img_data.size();
    for (auto& c : cases) {
        std::string err = load(c.name);
        EXPECT_NE(err.find(c.line), std::string::npos) << c.name << ": " << err;
        size_t images_now = _gfx->img_data.size();
        // Only the whole picture (when there is one) became an image.
        EXPECT_LE(images_now - images, 1u) << c.name;
        images = images_now;
    }
    EXPECT_EQ(image("early"), -1);
    EXPECT_EQ(image("ghost"), -1);
    EXPECT_STREQ(_gfx_get_tex(0)->atlas_fname, "");
    expect_rect(_gfx_get_img(0)->rect, 0, 0, 0, 0, "entry 0");
    EXPECT_EQ(_gfx_get_img(0)->tid, 0);
}

// Frames that are not objects, and names too long for their 256-byte buffer,
// are skipped; the others load. Sizes that are missing or not objects read 0.
TEST_F(Atlas, OddFramesAreSkippedOrReadAsZero) {
    std::string long_key(300, 'n');
    std::string longest(255, 'm');
    write_file("data/odd.png", "x");
    write_file("data/odd.json", atlas(frame("good.png", 5, 6, 7, 8) + ",\"num.png\":5,\"list.png\":[1,2]," +
                                      frame(long_key + ".png", 1, 1, 1, 1) + "," + frame(long_key, 1, 1, 1, 1) +
                                      "," + frame(longest, 3, 3, 3, 3) +
                                      ",\"bare.png\":{},\"strange.png\":{\"frame\":7,\"sourceSize\":{\"w\":\"9\"}}"));
    std::string err = load("odd");
    expect_rect(_gfx_get_img(image("good"))->rect, 5, 6, 7, 8, "good");
    EXPECT_EQ(image("num"), -1);
    EXPECT_EQ(image("list"), -1);
    EXPECT_EQ(image(long_key.c_str()), -1);
    EXPECT_GT(image(longest.c_str()), 0);
    EXPECT_NE(err.find("frame skipped: num.png"), std::string::npos) << err;
    expect_rect(_gfx_get_img(image("bare"))->rect, 0, 0, 0, 0, "bare");
    expect_rect(_gfx_get_img(image("strange"))->rect, 0, 0, 0, 0, "strange rect");
    expect_rect(_gfx_get_img(image("strange"))->shape, 0, 0, 9, 0, "strange shape");
    EXPECT_EQ(err.find("TypeError"), std::string::npos) << err;
}

// A frame whose position or size is not a pixel of a picture (from 0 to
// 65535, a fraction kept as before) is not registered, with one line naming
// it; the atlas's other frames load. Before, a "sourceSize" h of 1e30 was
// registered and read back as -2147483648 high (a float to int overflow),
// a w of -5 as -5 wide.
TEST_F(Atlas, FramesWithNumbersOutOfRangeAreNotRegistered) {
    struct {
        const char* key;
        const char* rect;
        const char* field;
        const char* value;
        const char* shown;  // the number as the line gives it
    } refused[] = {
        {"huge_h", "sourceSize", "h", "1e30", "1e+30"},
        {"negative_w", "sourceSize", "w", "-5", "-5"},
        {"frame_h", "frame", "h", "-1e30", "-1e+30"},
        {"frame_w", "frame", "w", "70000", "70000"},
        {"negative_x", "frame", "x", "-0.5", "-0.5"},
        {"wide_y", "frame", "y", "65536", "65536"},
        {"infinite_x", "frame", "x", "1e400", "inf"},
        {"nan_y", "frame", "y", "\"nan\"", "nan"},
        {"trim_x", "spriteSourceSize", "x", "-1", "-1"},
        {"trim_y", "spriteSourceSize", "y", "1e300", "1e+300"},
        // Below 65536, but 65536 as the float the image keeps.
        {"rounds_up", "frame", "w", "65535.999", "65536"},
    };
    struct {
        const char* key;
        const char* rect;
        const char* field;
        const char* value;
        GfxRect rect_now, shape_now;
    } kept[] = {
        {"edge", "frame", "x", "65535", {65535, 2, 3, 4}, {0, 0, 3, 4}},
        {"fraction", "sourceSize", "h", "65535.5", {1, 2, 3, 4}, {0, 0, 3, 65535.5f}},
        {"zero", "frame", "w", "0", {1, 2, 0, 4}, {0, 0, 3, 4}},
        {"negative_zero", "spriteSourceSize", "x", "-0", {1, 2, 3, 4}, {0, 0, 3, 4}},
        // Replaced by "sourceSize": it becomes nothing.
        {"unused_trim_w", "spriteSourceSize", "w", "1e30", {1, 2, 3, 4}, {0, 0, 3, 4}},
    };
    std::string frames;
    for (auto& c : refused) frames += frame_with(std::string(c.key) + ".png", c.rect, c.field, c.value) + ",";
    for (auto& c : kept) frames += frame_with(std::string(c.key) + ".png", c.rect, c.field, c.value) + ",";
    frames.pop_back();
    write_file("data/range.png", "x");
    write_file("data/range.json", atlas(frames));
    std::string err = load("range");

    for (auto& c : refused) {
        EXPECT_EQ(image(c.key), -1) << c.key;
        std::string line = std::string("atlas ./data/range.json: frame ") + c.key + ".png not registered: \"" + c.rect +
                           "\" " + c.field + " is " + c.shown + ", not from 0 to 65535\n";
        EXPECT_NE(err.find(line), std::string::npos) << line << err;
    }
    for (auto& c : kept) {
        int img = image(c.key);
        ASSERT_GT(img, 0) << c.key;
        const GfxRect &r = c.rect_now, &s = c.shape_now;
        expect_rect(_gfx_get_img(img)->rect, r.x, r.y, r.w, r.h, std::string(c.key) + " rect");
        expect_rect(_gfx_get_img(img)->shape, s.x, s.y, s.w, s.h, std::string(c.key) + " shape");
    }
    // Every size reads back as a pixel count; a fraction is truncated, as before.
    for (int img = 1; img < (int)_gfx->img_data.size(); img++) {
        int w = gfx_img_get_width(img), h = gfx_img_get_height(img);
        EXPECT_TRUE(w >= 0 && w <= 65535 && h >= 0 && h <= 65535) << img << ": " << w << " x " << h;
    }
    EXPECT_EQ(gfx_img_get_height(image("fraction")), 65535);
    // One line for each frame refused, and none for the others.
    size_t lines = 0;
    for (size_t at = 0; (at = err.find(" not registered: ", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, std::size(refused)) << err;
}

// An edited atlas file is read again once it has been quiet for two seconds:
// frames move in place and keep their image indexes, vanished frames stay,
// and a changed picture alone leaves the frames as they are.
TEST_F(Atlas, TheWatcherReadsAChangedAtlasAgain) {
    write_file("data/sheet.png", "x");
    write_file("data/sheet.json", atlas(frame("a.png", 1, 1, 4, 4) + "," + frame("gone.png", 9, 9, 1, 1)));
    fake_now = 3000000;
    set_mtime("data/sheet.png", fake_now - 100);
    set_mtime("data/sheet.json", fake_now - 100);
    load("sheet");
    watch(fake_now);
    int a = image("a");
    int tid = _gfx->tex_map["sheet"];

    write_file("data/sheet.json", atlas(frame("a.png", 20, 30, 4, 4) + "," + frame("new.png", 2, 2, 2, 2)));
    set_mtime("data/sheet.json", 3000010);
    watch(3000011);  // changed 1 s ago: left alone
    expect_rect(_gfx_get_img(a)->rect, 1, 1, 4, 4, "too fresh");
    watch(3000012);
    expect_rect(_gfx_get_img(a)->rect, 20, 30, 4, 4, "read again");
    EXPECT_EQ(image("a"), a);
    EXPECT_EQ(_gfx_get_tex(tid)->atlas_mtime.sec, 3000010);
    EXPECT_GT(image("new"), 0);
    expect_rect(_gfx_get_img(image("gone"))->rect, 9, 9, 1, 1, "vanished frame");

    set_mtime("data/sheet.png", 3000020);
    watch(3000030);
    EXPECT_EQ(_fake_calls, 2);
    expect_rect(_gfx_get_img(a)->rect, 20, 30, 4, 4, "after the picture changed");
    EXPECT_EQ(_gfx_get_img(a)->tid, tid);

    // A rewrite that breaks the file keeps what was registered.
    write_file("data/sheet.json", "{\"frames\":{" + frame("a.png", 0, 0, 1, 1) + ",");
    set_mtime("data/sheet.json", 3000040);
    watch(3000050);
    expect_rect(_gfx_get_img(a)->rect, 20, 30, 4, 4, "after a broken rewrite");
}
