// Whole-file checks of the sound effects (WAV) and tunes (MIDI) before the
// mixer sees them. The decoders trust the lengths inside a file, and a
// damaged tune does worse than fail: the synthesiser restarts a track that
// ends at once for ever inside the audio thread, holding the audio lock that
// every play of an effect waits for. So every chunk must lie inside the file,
// the header's track count must match the tracks, and every track's events
// must be well formed up to its end-of-track event, which ends the chunk.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/kit_files.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::uint32_t Big32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint32_t Big16(const unsigned char* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t Little32(const unsigned char* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}
std::uint32_t Little16(const unsigned char* p) { return std::uint32_t(p[1]) << 8 | p[0]; }

// A variable-length quantity of at most four bytes, inside [pos, end).
bool ReadVarLen(const Bytes& b, std::size_t& pos, std::size_t end, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= end) return false;
        const unsigned char byte = b[pos++];
        value = value << 7 | (byte & 0x7f);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsPerBeat;
};

// One track chunk's events, [pos, end). Adds its tempo changes and returns
// its length in ticks through `ticks`.
const char* CheckTrack(const Bytes& b, std::size_t pos, std::size_t end, std::uint64_t& ticks,
                       std::vector<TempoChange>& tempos) {
    ticks = 0;
    unsigned char running = 0;
    while (pos < end) {
        std::uint32_t delta;
        if (!ReadVarLen(b, pos, end, delta)) return "a track's event time runs past its end";
        ticks += delta;
        if (pos >= end) return "a track ends inside an event";
        unsigned char status = b[pos];
        if (status & 0x80) {
            ++pos;
        } else {
            if (!running) return "a track's event has no status";
            status = running;
        }
        if (status == 0xff) {
            if (pos >= end) return "a track ends inside a meta event";
            const unsigned char type = b[pos++];
            std::uint32_t length;
            if (!ReadVarLen(b, pos, end, length) || length > end - pos)
                return "a meta event runs past its track";
            if (type == 0x2f) {
                if (length != 0) return "a bad end-of-track event";
                if (pos != end) return "events after the end of a track";
                return nullptr;
            }
            if (type == 0x51) {
                if (length != 3) return "a bad tempo event";
                const std::uint32_t micros = std::uint32_t(b[pos]) << 16 | std::uint32_t(b[pos + 1]) << 8 |
                                             b[pos + 2];
                if (micros == 0) return "a tempo of zero";
                tempos.push_back({ticks, micros});
            }
            pos += length;
            running = 0;
        } else if (status == 0xf0 || status == 0xf7) {
            std::uint32_t length;
            if (!ReadVarLen(b, pos, end, length) || length > end - pos)
                return "a system-exclusive event runs past its track";
            pos += length;
            running = 0;
        } else if (status >= 0xf0) {
            return "a system message inside a track";
        } else {
            const int dataBytes = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2;
            if (end - pos < static_cast<std::size_t>(dataBytes)) return "a track ends inside an event";
            for (int i = 0; i < dataBytes; ++i)
                if (b[pos + i] & 0x80) return "a status byte inside an event's data";
            pos += dataBytes;
            running = status;
        }
    }
    return "a track without an end-of-track event";
}

const char* CheckMidi(const Bytes& b, double& seconds) {
    seconds = 0.0;
    if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0) return "not a MIDI file";
    const std::uint32_t headerLength = Big32(&b[4]);
    if (headerLength < 6 || headerLength > b.size() - 8) return "a bad MIDI header length";
    const std::uint32_t format = Big16(&b[8]);
    const std::uint32_t trackCount = Big16(&b[10]);
    const std::uint32_t division = Big16(&b[12]);
    if (format > 2) return "an unknown MIDI format";
    if (trackCount == 0 || (format == 0 && trackCount != 1)) return "a bad track count";
    if (division == 0 || (division & 0x8000)) return "a time division that is not in beats";

    std::vector<TempoChange> tempos;
    std::uint64_t lastTick = 0;
    std::uint32_t tracks = 0;
    std::size_t pos = 8 + std::size_t(headerLength);
    while (pos < b.size()) {
        if (b.size() - pos < 8) return "a chunk header cut short";
        const std::uint32_t length = Big32(&b[pos + 4]);
        const std::size_t body = pos + 8;
        if (length > b.size() - body) return "a chunk runs past the end of the file";
        if (std::memcmp(&b[pos], "MTrk", 4) == 0) {
            if (++tracks > trackCount) return "more tracks than the header says";
            std::uint64_t ticks = 0;
            std::vector<TempoChange> trackTempos;
            if (const char* error = CheckTrack(b, body, body + length, ticks, trackTempos)) return error;
            // Each track of a format 2 file is a tune of its own; the others
            // play together, so the longest track is the tune's length.
            lastTick = std::max(lastTick, ticks);
            tempos.insert(tempos.end(), trackTempos.begin(), trackTempos.end());
        }
        pos = body + length;
    }
    if (tracks != trackCount) return "fewer tracks than the header says";

    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& c) { return a.tick < c.tick; });
    std::uint64_t tick = 0;
    double microsPerBeat = 500000.0;
    for (const TempoChange& change : tempos) {
        if (change.tick >= lastTick) break;
        seconds += double(change.tick - tick) * microsPerBeat / division / 1e6;
        tick = change.tick;
        microsPerBeat = change.microsPerBeat;
    }
    seconds += double(lastTick - tick) * microsPerBeat / division / 1e6;
    return nullptr;
}

const char* CheckWave(const Bytes& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0)
        return "not a WAV file";
    bool haveFormat = false;
    bool haveData = false;
    std::uint32_t blockAlign = 0;
    std::size_t pos = 12;
    while (pos < b.size()) {
        if (b.size() - pos < 8) {
            // Stray bytes after the last chunk (a pad byte, say) are harmless
            // once the sound is complete.
            if (haveData) break;
            return "a chunk header cut short";
        }
        const std::uint32_t length = Little32(&b[pos + 4]);
        const std::size_t body = pos + 8;
        if (length > b.size() - body) return "a chunk runs past the end of the file";
        if (std::memcmp(&b[pos], "fmt ", 4) == 0) {
            if (length < 16) return "a format chunk cut short";
            const std::uint32_t tag = Little16(&b[body]);
            const std::uint32_t channels = Little16(&b[body + 2]);
            const std::uint32_t rate = Little32(&b[body + 4]);
            blockAlign = Little16(&b[body + 12]);
            const std::uint32_t bits = Little16(&b[body + 14]);
            if (tag != 1 && tag != 3 && tag != 0xfffe) return "a sample format other than PCM or float";
            if (channels < 1 || channels > 8) return "a bad channel count";
            if (rate < 1000 || rate > 384000) return "a bad sample rate";
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return "a bad sample size";
            if (blockAlign != channels * bits / 8) return "a bad block size";
            haveFormat = true;
        } else if (std::memcmp(&b[pos], "data", 4) == 0) {
            if (!haveFormat) return "sound data before its format";
            if (length == 0 || length % blockAlign != 0) return "sound data of a bad length";
            haveData = true;
        }
        pos = body + length + (length & 1);
    }
    if (!haveData) return "no sound data";
    return nullptr;
}

}   // namespace

namespace kitimpl {

const char* CheckAudioFile(const char* host, bool wave, double& seconds, Bytes* checked) {
    seconds = 0.0;
    Bytes bytes;
    std::string cause;
    if (!ReadRegularFile(host, bytes, cause)) {
        static thread_local std::string reason;
        reason = cause;
        return reason.c_str();
    }
    const char* error = wave ? CheckWave(bytes) : CheckMidi(bytes, seconds);
    if (!error && checked) *checked = std::move(bytes);
    return error;
}

}   // namespace kitimpl
