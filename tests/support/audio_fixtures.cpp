// Test helper: WAV files written by code and Ogg files encoded with oggenc.
#include "audio_fixtures.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "child.h"
#include "tempdir.h"

// Writes the low 16 bits of v as two bytes, low byte first, which is the byte order WAV fields
// use.
static void _put16(std::string& s, unsigned v) {
    s += (char)(v & 0xFF);
    s += (char)((v >> 8) & 0xFF);
}
static void _put32(std::string& s, uint32_t v) {
    _put16(s, v & 0xFFFF);
    _put16(s, v >> 16);
}

// The RIFF size 36 + data counts everything after that field: "WAVE" (4), the fmt chunk header and
// body (8 + 16), and the data chunk header (8).
std::string wav_file(int format_tag, int bits, int channels, int rate, const std::string& data) {
    std::string s = "RIFF";
    _put32(s, (uint32_t)(36 + data.size()));
    s += "WAVEfmt ";
    _put32(s, 16);
    _put16(s, (unsigned)format_tag);
    _put16(s, (unsigned)channels);
    _put32(s, (uint32_t)rate);
    // Block align is the bytes per frame, and byte rate is that times the rate. For example,
    // stereo 16-bit gives 4, and at 44100 Hz that is 176400.
    unsigned block = (unsigned)(channels * bits / 8);
    _put32(s, (uint32_t)rate * block);
    _put16(s, block);
    _put16(s, (unsigned)bits);
    s += "data";
    _put32(s, (uint32_t)data.size());
    return s + data;
}

std::string wav_data_s16(const std::vector<int16_t>& v) {
    std::string s;
    for (int16_t x : v) _put16(s, (uint16_t)x);
    return s;
}

std::string wav_data_u8(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string wav_data_f32(const std::vector<float>& v) {
    std::string s;
    for (float x : v) {
        uint32_t u;
        // Copies the float's bit pattern into an integer so it can be written as four
        // little-endian bytes.
        memcpy(&u, &x, 4);
        _put32(s, u);
    }
    return s;
}

std::vector<int16_t> pcm_sine(int frames, int channels, int rate, double hz, double amp) {
    std::vector<int16_t> v;
    v.reserve((size_t)frames * channels);
    for (int i = 0; i < frames; i++) {
        // amp scales full scale, so an amp of 1 peaks at ±32767.
        int16_t x = (int16_t)std::lround(std::sin(2 * M_PI * hz * i / rate) * amp * 32767);
        for (int c = 0; c < channels; c++) v.push_back(x);
    }
    return v;
}

bool ogg_encode(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate) {
    std::string raw = path + ".raw", log = path + ".log";
    write_file(raw, wav_data_s16(pcm));
    // -r takes headerless input whose sample size, channels and rate are given by -B, -C and -R.
    Child c = child_start({"/usr/bin/oggenc", "-Q", "-r", "-B", "16", "-C", std::to_string(channels), "-R",
                           std::to_string(rate), raw, "-o", path},
                          {}, log);
    bool ok = child_wait(c, 120000) == 0;
    unlink(raw.c_str());
    unlink(log.c_str());
    // Success needs both exit status 0 within the wait and the output file existing.
    return ok && path_exists(path);
}

int sign_changes(const float* v, int count, int stride, int first) {
    int n = 0;
    for (int i = first + stride; i < count; i += stride)
        if ((v[i] < 0) != (v[i - stride] < 0)) n++;
    return n;
}

int sdl_converted_floats(const std::string& path) {
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV(path.c_str(), &spec, &buf, &len)) return -1;
    SDL_AudioCVT cvt;
    SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32LSB, 2, 44100);
    // SDL converts in place, so the buffer must hold len × len_mult bytes.
    std::vector<Uint8> v((size_t)len * (size_t)cvt.len_mult);
    memcpy(v.data(), buf, len);
    SDL_FreeWAV(buf);
    cvt.buf = v.data();
    cvt.len = (int)len;
    SDL_ConvertAudio(&cvt);
    // len_cvt is the converted byte count, and there are four bytes per float.
    return cvt.len_cvt / 4;
}
