// Sound files to 16-bit samples: WAV through SDL, MPEG through libmpg123, Ogg Vorbis
// through libvorbisfile. Every decoder first checks that the bytes are what they claim
// and that they are whole, because the decoders themselves accept a truncated file
// and play it short, and SDL_mixer calls garbage a module-file error.

#include "platform/core/FieldReflection.h"
#include "platform/audio/AudioDecode.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <SDL.h>
#include <mpg123.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace inv::audio_decode {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Gives false, not a read past the end, when the bytes run out before the text does, so callers
// can probe an offset without measuring first.
bool startsWith(Bytes b, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

// The caller must have checked that four bytes are there. RIFF chunk lengths are stored this way
// round.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
// The frame counts in Xing, Info and VBRI headers are big-endian, unlike the lengths in a WAV.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}

std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

// Never returns, so a decoder may call it anywhere without a return after it; whatever must be
// released on the way out needs a destructor or a call before this one.
[[noreturn]] void fail(const std::string& name, const std::string& what) {
    throw AudioError("audio clip '" + name + "': " + what);
}

// ---- MPEG frame headers ----

struct MpegHeader {
    int version = 0; // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;
    int bitrate = 0; // bits per second
    int sampleRate = 0;
    int channels = 0;
    bool crc = false;
    // The whole frame, its four header bytes and padding included: added to a frame's offset it
    // gives the offset of the next one.
    std::size_t frameBytes = 0;
    // Per channel, so samplesPerFrame / sampleRate is how long a frame lasts, mono or stereo.
    int samplesPerFrame = 0;
};

// Reads four bytes, which the caller must have checked are there. FF FB 90 00 gives version bits 3
// (MPEG-1), layer bits 1 (layer III), bitrate index 9 (128000) and rate index 0 (44100), so the
// frame has 144 * 128000 / 44100 = 417 bytes and 1152 samples.
bool parseMpegHeader(const std::uint8_t* p, MpegHeader& h) {
    // A frame starts with eleven set bits: the whole first byte and the top three bits of the
    // second.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = (p[2] >> 4) & 15;
    const int rateIndex = (p[2] >> 2) & 3;
    // Free-format streams (bitrate index 0) have no computable frame length; nobody sends them.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    static constexpr int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2/2.5 layers II, III
    };
    // The MPEG-1 rates. MPEG-2 halves them and MPEG-2.5 quarters them: index 0 means 44100, 22050
    // or 11025.
    static constexpr int kRates[3] = {44100, 48000, 32000};
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    // The layer bits count downwards: 3 is layer I, 2 is layer II, 1 is layer III.
    h.layer = 4 - layerBits;
    const bool mpeg1 = h.version == 10;
    // Picks the row of kBitrates: MPEG-1 has a row for each layer (0 to 2), while the later
    // versions have one for layer I (3) and share one between layers II and III (4).
    const int table = mpeg1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    h.bitrate = kBitrates[table][bitrateIndex] * 1000;
    h.sampleRate = kRates[rateIndex] / (mpeg1 ? 1 : h.version == 20 ? 2 : 4);
    // Mode 3 is mono; stereo, joint stereo and dual channel all carry two channels.
    h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
    // The bit is inverted: 0 means a two-byte checksum follows the header, which moves what
    // infoFrameCount looks for.
    h.crc = (p[1] & 1) == 0;
    const int padding = (p[2] >> 1) & 1;
    if (h.layer == 1) {
        h.frameBytes = static_cast<std::size_t>((12 * h.bitrate / h.sampleRate + padding) * 4);
        h.samplesPerFrame = 384;
    } else {
        // A layer III frame of MPEG-2 or 2.5 holds half the samples, 576, and so takes half the
        // bytes: 64000 bit/s at 22050 Hz gives 72 * 64000 / 22050 = 208.
        const int factor = (h.layer == 3 && !mpeg1) ? 72 : 144;
        h.frameBytes = static_cast<std::size_t>(factor * h.bitrate / h.sampleRate + padding);
        h.samplesPerFrame = (h.layer == 3 && !mpeg1) ? 576 : 1152;
    }
    // The scans step by frameBytes, so a frame has to be longer than its own header.
    return h.frameBytes > 4;
}

// Bitrate is left out because it may differ from frame to frame in a variable-bitrate file.
// Channels are left out too; decodeMpeg refuses a change of those when the decoder announces it.
bool sameStream(const MpegHeader& a, const MpegHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

std::size_t skipId3v2(Bytes b, std::size_t at) {
    // Several tags may follow one another; sizes are 7-bit "syncsafe" numbers.
    while (startsWith(b, at, "ID3") && b.size() >= at + 10) {
        const std::uint8_t* p = b.data() + at;
        // Seven bits count in each byte: 00 00 02 01 is 2 * 128 + 1 = 257, so the next tag or
        // frame is looked for 267 bytes on.
        const std::size_t size = (std::size_t(p[6] & 0x7F) << 21) | (std::size_t(p[7] & 0x7F) << 14) |
                                 (std::size_t(p[8] & 0x7F) << 7) | std::size_t(p[9] & 0x7F);
        // Neither the ten-byte header nor the optional ten-byte footer, announced by flag 0x10, is
        // part of the stored size.
        at += 10 + size + ((p[5] & 0x10) ? 10 : 0);
    }
    // May lie past the end when a tag claims more bytes than there are; findFirstFrame's loop then
    // doesn't run and no frame is found.
    return at;
}

// Three frames in a row of one stream: a chance 0xFF byte in other data is not a frame.
bool framesStartAt(Bytes b, std::size_t at) {
    MpegHeader first;
    if (at + 4 > b.size() || !parseMpegHeader(b.data() + at, first)) return false;
    std::size_t pos = at;
    MpegHeader h = first;
    // A file cut inside its second or third frame still passes, because two valid headers were
    // seen by then; that lets scanMpeg report it as cut short and not as unknown data. One
    // incomplete frame alone does not pass.
    for (int seen = 1; seen < 3; ++seen) {
        pos += h.frameBytes;
        if (pos == b.size()) return true; // a very short file: every frame it has was valid
        if (pos + 4 > b.size()) return seen >= 2;
        MpegHeader next;
        if (!parseMpegHeader(b.data() + pos, next) || !sameStream(first, next)) return false;
        // Each step uses the length of the frame it stands on, since lengths vary with bitrate and
        // padding.
        h = next;
    }
    return true;
}

// Offset 0 is also a valid answer, so callers must look at `found`, which may not be null.
std::size_t findFirstFrame(Bytes b, bool* found) {
    const std::size_t start = skipId3v2(b, 0);
    // Some encoders leave padding between the tag and the first frame; a few KB is plenty.
    const std::size_t limit = std::min(b.size(), start + 8192);
    for (std::size_t at = start; at + 4 <= limit; ++at) {
        // The byte test comes first to spare the costlier check of several headers at nearly every
        // offset.
        if (b[at] == 0xFF && framesStartAt(b, at)) {
            *found = true;
            return at;
        }
    }
    *found = false;
    return 0;
}

// The number of frames the encoder wrote into the first frame, or -1 when there is none to read.
// That frame is valid MPEG but carries this header in place of sound.
long infoFrameCount(Bytes b, std::size_t at, const MpegHeader& h) {
    if (h.layer != 3) return -1;
    // The Xing or Info tag sits after the side information, whose size depends on version and
    // channels: for MPEG-1 stereo without a checksum it is at 4 + 32 = 36 bytes into the frame,
    // for mono at 21.
    const std::size_t sideInfo = h.version == 10 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    const std::size_t xing = at + 4 + (h.crc ? 2 : 0) + sideInfo;
    if (xing + 12 <= b.size() && (startsWith(b, xing, "Xing") || startsWith(b, xing, "Info"))) {
        const std::uint32_t flags = be32(b.data() + xing + 4);
        // Flag 1 says that the frame count is present; it then comes directly after the flags.
        if (flags & 1) return static_cast<long>(be32(b.data() + xing + 8));
        return -1;
    }
    // VBRI has a fixed place, 32 bytes after the frame header whatever the channels, and its count
    // is 14 bytes into the tag.
    const std::size_t vbri = at + 4 + 32;
    if (vbri + 18 <= b.size() && startsWith(b, vbri, "VBRI")) return static_cast<long>(be32(b.data() + vbri + 14));
    return -1;
}

// ---- text that is not audio ----

std::string printablePrefix(Bytes b, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < b.size() && s.size() < n; ++i) {
        const char c = static_cast<char>(b[i]);
        // Line breaks and tabs become spaces so that the quoted start stays on one line of the
        // error message.
        if (c == '\n' || c == '\r' || c == '\t') s += ' ';
        else s += c;
    }
    return s;
}

// Judges the first 256 bytes by their control characters. Tab to carriage return are allowed, and
// so are bytes from 0x80 up, so UTF-8 text passes; a zero byte or empty data does not.
bool looksLikeText(Bytes b) {
    const std::size_t n = std::min<std::size_t>(b.size(), 256);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = b[i];
        if (c < 0x09 || (c > 0x0D && c < 0x20) || c == 0x7F) return false;
    }
    return n > 0;
}

std::string lowerPrefix(Bytes b, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < b.size() && i < n; ++i) s += static_cast<char>(std::tolower(b[i]));
    return s;
}

// ---- decoders ----

[[noreturn]] void cutShort(const std::string& name, const std::string& what) {
    fail(name, "the file is cut short (" + what + "); a download that stopped early looks like this");
}

Decoded decodeWav(Bytes b, const std::string& name) {
    // SDL drops whatever a short data chunk lacks without a word; check the chunk first.
    std::size_t pos = 12;
    bool haveData = false;
    // The walk begins after the 12 bytes of RIFF, size and WAVE. Each chunk is a four-byte id, a
    // four-byte length and its body; chunks other than the sound data are stepped over.
    while (pos + 8 <= b.size()) {
        const std::uint32_t len = le32(b.data() + pos + 4);
        const std::size_t body = pos + 8;
        if (startsWith(b, pos, "data")) {
            haveData = true;
            // 0xFFFFFFFF: written by a streaming encoder that never knew the length.
            if (len != 0xFFFFFFFFu && body + len > b.size())
                cutShort(name, "its sound data should hold " + std::to_string(len) + " bytes but " +
                                   std::to_string(b.size() - body) + " are there");
            break;
        }
        // Chunks start at even offsets, so an odd body is followed by a pad byte: length 5 puts
        // the next chunk 14 bytes on. A length that leads past the end just ends the loop.
        pos = body + len + (len & 1);
    }
    if (!haveData) fail(name, "the WAV file has no sound data chunk");
    // SDL reads the caller's bytes in place, so they must stay alive until the load is done.
    SDL_RWops* rw = SDL_RWFromConstMem(b.data(), static_cast<int>(b.size()));
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The 1 makes SDL close `rw` whether the load succeeds or fails, so it must not be closed
    // here.
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length))
        fail(name, std::string("the WAV file can't be decoded: ") + SDL_GetError());
    Decoded out;
    out.frequency = spec.freq;
    out.channels = spec.channels;
    if (length == 0) {
        // Nothing to convert; the caller reports a clip without sound.
    } else if (spec.format == AUDIO_S16SYS) {
        // `length` is in bytes, two to a sample; an odd last byte is dropped.
        out.samples.resize(length / 2);
        std::memcpy(out.samples.data(), buffer, out.samples.size() * 2);
    } else {
        // Only the sample format changes; rate and channel count go in and come out the same, so
        // the clip keeps the file's own.
        SDL_AudioStream* stream = SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                                                     spec.channels, spec.freq);
        if (!stream || SDL_AudioStreamPut(stream, buffer, static_cast<int>(length)) != 0 ||
            SDL_AudioStreamFlush(stream) != 0) {
            if (stream) SDL_FreeAudioStream(stream);
            // SDL owns this buffer and no destructor frees it, so it has to go before fail()
            // throws, as it does at the normal end.
            SDL_FreeWAV(buffer);
            fail(name, std::string("the WAV file's sample format can't be converted: ") + SDL_GetError());
        }
        // The flush has pushed out everything the stream held back, so the available bytes are the
        // complete result.
        out.samples.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)) / 2);
        SDL_AudioStreamGet(stream, out.samples.data(), static_cast<int>(out.samples.size() * 2));
        SDL_FreeAudioStream(stream);
    }
    SDL_FreeWAV(buffer);
    return out;
}

Decoded decodeMpeg(Bytes b, const std::string& name) {
    const MpegScan scan = scanMpeg(b);
    if (!scan.found) fail(name, "no MPEG audio frames found");
    if (scan.lastFrameCut)
        cutShort(name, "its last MPEG frame has " + std::to_string(scan.cutHave) + " of its " +
                           std::to_string(scan.cutNeed) + " bytes");
    // One missing frame is tolerated, as encoders may differ on whether the header's own frame
    // counts: with 100 announced, 99 pass and 98 are refused. A count of 0 or -1 announces nothing
    // to compare with.
    if (scan.announcedFrames > 0 && static_cast<long>(scan.audioFrames) + 1 < scan.announcedFrames) {
        const double spf = scan.samplesPerFrame, rate = scan.sampleRate;
        cutShort(name, "it holds " + seconds(scan.audioFrames * spf / rate) + " of the " +
                           seconds(scan.announcedFrames * spf / rate) + " its header announces");
    }
    // Clips may be decoded on several threads at once, so the library's set-up is guarded to run a
    // single time.
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { mpg123_init(); });
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) fail(name, std::string("the MPEG decoder can't start: ") + mpg123_plain_strerror(err));
    // Frees the decoder on the normal return and also when fail() throws from the loop below.
    struct Closer {
        mpg123_handle* h;
        ~Closer() { mpg123_delete(h); }
    } closer{h};
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0); // its complaints go to stderr otherwise
    // Clears the accepted formats, then allows signed 16-bit at each rate the library supports.
    // The output can then be copied straight into the samples, at the stream's own rate.
    mpg123_format_none(h);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h) != MPG123_OK || mpg123_feed(h, b.data(), b.size()) != MPG123_OK)
        fail(name, std::string("the MPEG decoder refused the data: ") + mpg123_strerror(h));
    Decoded out;
    std::vector<unsigned char> chunk(1 << 16);
    for (;;) {
        std::size_t done = 0;
        const int r = mpg123_read(h, chunk.data(), chunk.size(), &done);
        // The bytes are taken before the result code is looked at, because a read that ends the
        // stream or reports something else may still have delivered sound.
        if (done > 0) {
            const std::size_t old = out.samples.size();
            out.samples.resize(old + done / 2);
            std::memcpy(out.samples.data() + old, chunk.data(), done / 2 * 2);
        }
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(h, &rate, &channels, &encoding);
            // A frequency of 0 means that no format has been announced yet. A clip has one rate
            // and one channel count, so a later announcement is accepted only if it repeats the
            // first.
            if (out.frequency != 0 && (out.frequency != rate || out.channels != channels))
                fail(name, "the MPEG stream changes its sample rate or channels part-way");
            out.frequency = static_cast<int>(rate);
            out.channels = channels;
            continue;
        }
        if (r == MPG123_OK) continue;
        // The whole file was fed in one go, so a request for more data means the end, just as DONE
        // does.
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
        fail(name, std::string("the MPEG data can't be decoded: ") + mpg123_strerror(h));
    }
    return out;
}

// A view of the caller's bytes with a read position, standing in for a file in vorbisfile's
// callbacks. The position stays between 0 and the size, which keeps the subtraction in memRead
// from wrapping.
struct MemoryFile {
    Bytes bytes;
    std::size_t pos = 0;
};
// Follows fread: it copies what is left if that is less than asked, and returns whole items, 0 at
// the end.
std::size_t memRead(void* dst, std::size_t size, std::size_t count, void* src) {
    auto* f = static_cast<MemoryFile*>(src);
    const std::size_t want = size * count;
    const std::size_t n = std::min(want, f->bytes.size() - f->pos);
    std::memcpy(dst, f->bytes.data() + f->pos, n);
    f->pos += n;
    return size ? n / size : 0;
}
// Follows fseek: a target outside the data gives -1 and leaves the position alone. The end itself
// is a valid target, which vorbisfile needs to find the stream's length.
int memSeek(void* src, ogg_int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(src);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(f->pos)
                                                                         : static_cast<ogg_int64_t>(f->bytes.size());
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(f->bytes.size())) return -1;
    f->pos = static_cast<std::size_t>(to);
    return 0;
}
long memTell(void* src) { return static_cast<long>(static_cast<MemoryFile*>(src)->pos); }

// The last page of a whole Ogg stream carries the end-of-stream flag; a cut file has none.
bool oggEndsWhole(Bytes b) {
    // Searches backwards from the last place where a 27-byte page header still fits: offset 73 in
    // 100 bytes. The first page found this way decides; earlier ones are not tried. The test for 0
    // at the bottom stops the unsigned offset from wrapping.
    for (std::size_t at = b.size() >= 27 ? b.size() - 27 : 0;; --at) {
        if (startsWith(b, at, "OggS") && at + 27 <= b.size()) {
            const std::uint8_t segments = b[at + 26];
            // A page is its header, a table with one byte per segment, and the segments: two
            // segments of 255 and 10 bytes make 27 + 2 + 265 = 294.
            std::size_t length = 27 + segments;
            // The table itself must be whole before its entries are read.
            if (at + length > b.size()) return false;
            for (int i = 0; i < segments; ++i) length += b[at + 27 + static_cast<std::size_t>(i)];
            // Bit 0x04 of the page's flags marks the end of the stream. Bytes after the page are
            // allowed.
            return at + length <= b.size() && (b[at + 5] & 0x04) != 0;
        }
        if (at == 0) return false;
    }
}

Decoded decodeOgg(Bytes b, const std::string& name) {
    // The first packet starts at 28, after a 27-byte page header and a table of one entry. Testing
    // here gives Opus its own message, not a general one from vorbisfile.
    if (b.size() >= 36 && std::memcmp(b.data() + 28, "OpusHead", 8) == 0)
        fail(name, "it is Ogg Opus audio; only Ogg Vorbis is decoded");
    if (!oggEndsWhole(b)) cutShort(name, "the Ogg stream's last page is missing");
    MemoryFile file{b, 0};
    OggVorbis_File vf;
    // No close callback, as the bytes belong to the caller.
    ov_callbacks callbacks{memRead, memSeek, nullptr, memTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) fail(name, "the Ogg data is not a Vorbis stream");
    // Made only after the open has succeeded; from then on ov_clear runs on every way out, a throw
    // included.
    struct Closer {
        OggVorbis_File* vf;
        ~Closer() { ov_clear(vf); }
    } closer{&vf};
    const vorbis_info* info = ov_info(&vf, -1);
    if (!info) fail(name, "the Ogg Vorbis stream has no header");
    Decoded out;
    out.frequency = static_cast<int>(info->rate);
    out.channels = info->channels;
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    // Only saves regrowing the vector; the loop below decides how many samples there are, so an
    // unknown total does no harm.
    if (total > 0) out.samples.reserve(static_cast<std::size_t>(total) * static_cast<std::size_t>(out.channels));
    std::vector<char> chunk(1 << 16);
    const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    for (;;) {
        int section = 0;
        // Asks for two-byte signed samples in the machine's own byte order, so they can be copied
        // as they are. The result counts bytes over all channels: 4096 bytes are 2048 samples, or
        // 1024 stereo frames.
        const long n = ov_read(&vf, chunk.data(), static_cast<int>(chunk.size()), bigEndian, 2, 1, &section);
        if (n == 0) break;
        if (n == OV_HOLE) continue; // a gap in the stream: vorbisfile skips it
        if (n < 0) fail(name, "the Ogg Vorbis data can't be decoded (error " + std::to_string(n) + ")");
        // An Ogg file may chain several streams, each with its own header, so the format is
        // compared again after each read.
        const vorbis_info* now = ov_info(&vf, section);
        if (now && (now->channels != out.channels || now->rate != out.frequency))
            fail(name, "the Ogg stream changes its sample rate or channels part-way");
        const std::size_t old = out.samples.size();
        out.samples.resize(old + static_cast<std::size_t>(n) / 2);
        std::memcpy(out.samples.data() + old, chunk.data(), static_cast<std::size_t>(n) / 2 * 2);
    }
    return out;
}

} // namespace

// Walks the stream from header to header without decoding, to learn how many frames are really
// there and whether the last one is whole. decodeMpeg turns the result into errors; nothing is
// thrown here.
MpegScan scanMpeg(Bytes b) {
    MpegScan scan;
    bool found = false;
    const std::size_t first = findFirstFrame(b, &found);
    if (!found) return scan;
    scan.found = true;
    scan.firstFrame = first;
    MpegHeader head;
    // The result needs no check: findFirstFrame has already parsed this header.
    parseMpegHeader(b.data() + first, head);
    scan.sampleRate = head.sampleRate;
    scan.samplesPerFrame = head.samplesPerFrame;
    scan.announcedFrames = infoFrameCount(b, first, head);
    std::size_t pos = first;
    std::size_t frames = 0;
    while (pos < b.size()) {
        MpegHeader h;
        if (pos + 4 > b.size()) {
            // A few bytes past the last frame: the start of a header whose rest never came.
            if (b[pos] == 0xFF) {
                scan.lastFrameCut = true;
                scan.cutHave = b.size() - pos;
                // The cut header can't give its own frame's length, so the first frame's stands in
                // for it in the message.
                scan.cutNeed = head.frameBytes;
            }
            break;
        }
        if (!parseMpegHeader(b.data() + pos, h) || !sameStream(head, h)) break; // a trailing tag, or junk
        // With a 417-byte frame at offset 4170 of a 4400-byte file, 230 of 417 bytes are there.
        if (pos + h.frameBytes > b.size()) {
            scan.lastFrameCut = true;
            scan.cutHave = b.size() - pos;
            scan.cutNeed = h.frameBytes;
            break;
        }
        ++frames;
        pos += h.frameBytes;
    }
    // The frame that carries the count holds no sound and is taken off, so that the total can be
    // compared with the announced one.
    scan.audioFrames = (scan.announcedFrames >= 0 && frames > 0) ? frames - 1 : frames;
    return scan;
}

// WAV and Ogg have a signature at the start and are tested first. MPEG has none, so it takes a
// search for consecutive frames, which comes last.
AudioClip::Format sniff(Bytes b) {
    if (startsWith(b, 0, "RIFF") && startsWith(b, 8, "WAVE")) return AudioClip::Format::Wav;
    if (startsWith(b, 0, "OggS")) return AudioClip::Format::OggVorbis;
    bool found = false;
    findFirstFrame(b, &found);
    if (found) return AudioClip::Format::Mpeg;
    return AudioClip::Format::Unknown;
}

std::string describe(Bytes b) {
    if (b.empty()) return "there are no bytes at all";
    // Byte-order mark and leading white space are skipped so that the first meaningful character
    // can tell markup and JSON apart.
    std::size_t at = startsWith(b, 0, "\xEF\xBB\xBF") ? 3 : 0; // a text file's byte-order mark
    while (at < b.size() && std::isspace(b[at])) ++at;
    const Bytes rest = b.subspan(at);
    // Lower case, because HTML tags may be written either way.
    const std::string head = lowerPrefix(rest, 512);
    if (!rest.empty() && rest[0] == '<') {
        const bool html = head.find("<!doctype html") != std::string::npos || head.find("<html") != std::string::npos ||
                          head.find("<head") != std::string::npos || head.find("<body") != std::string::npos;
        return std::string(html ? "it is a web page (HTML)" : "it is XML or HTML text") + ", starting \"" +
               printablePrefix(rest, 40) + "\"";
    }
    // A bracket may also be the first byte of binary data, hence the second test.
    if (!rest.empty() && (rest[0] == '{' || rest[0] == '[') && looksLikeText(rest))
        return "it is JSON text, starting \"" + printablePrefix(rest, 40) + "\"";
    if (startsWith(b, 0, "fLaC")) return "it is FLAC audio, which is not decoded";
    if (looksLikeText(b)) return "it is text, starting \"" + printablePrefix(b, 40) + "\"";
    std::string hex;
    for (std::size_t i = 0; i < b.size() && i < 8; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02x ", b[i]);
        hex += buf;
    }
    // Drops the space after the last pair; there is at least one pair, as empty data returned at
    // the top.
    hex.pop_back();
    return "its bytes match no known sound format (" + std::to_string(b.size()) + " bytes, starting " + hex + ")";
}

// The bytes alone choose the decoder; `hint` can only refuse what was found, never force a format.
Decoded decode(Bytes b, const std::string& name, AudioClip::Format hint) {
    const AudioClip::Format found = sniff(b);
    if (found == AudioClip::Format::Unknown) {
        const std::string wanted = hint == AudioClip::Format::Unknown ? "audio" : std::string(AudioClip::formatName(hint)) + " audio";
        fail(name, "not " + wanted + ": " + describe(b));
    }
    if (hint != AudioClip::Format::Unknown && hint != found)
        fail(name, std::string("not ") + AudioClip::formatName(hint) + " audio: it is " + AudioClip::formatName(found) +
                       " audio");
    Decoded out;
    switch (found) {
    case AudioClip::Format::Wav: out = decodeWav(b, name); break;
    case AudioClip::Format::OggVorbis: out = decodeOgg(b, name); break;
    case AudioClip::Format::Mpeg: out = decodeMpeg(b, name); break;
    case AudioClip::Format::Unknown: break;
    }
    // Less than one sample per channel counts as no sound. The test also makes sure that the
    // channel count is above zero before it is used as a divisor below.
    if (out.frequency <= 0 || out.channels <= 0 || out.samples.size() < static_cast<std::size_t>(out.channels))
        fail(name, std::string("the ") + AudioClip::formatName(found) + " data decodes to no sound at all");
    // Keep whole frames only, so every channel has the same number of samples.
    out.samples.resize(out.samples.size() - out.samples.size() % static_cast<std::size_t>(out.channels));
    return out;
}

} // namespace inv::audio_decode
