// Read-only files with the kit's line reading. A file is read whole at open
// (the game's files are small), which makes the end-of-file test exact: the
// end is reached as soon as the last byte was handed out.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/kit_internal.h"

namespace {

struct OpenFile {
    bool open = false;
    std::vector<char> bytes;
    std::size_t position = 0;
};

std::vector<OpenFile> files;

OpenFile* FindFile(int handle) {
    int index = kitimpl::HandleIndex(handle, kitimpl::kFileBase, files.size());
    if (index < 0 || !files[index].open) return nullptr;
    return &files[index];
}

}  // namespace

namespace kitimpl {

std::string HostPath(const char* path) {
    std::string host = path ? path : "";
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

void ResetFiles() { files.clear(); }

}  // namespace kitimpl

using namespace kitimpl;

int OpenReadFile(const char* path, int unused) {
    if (Recording()) Record("OpenReadFile", {double(unused)}, path);
    std::string host = HostPath(path);
    std::FILE* stream = std::fopen(host.c_str(), "rb");
    if (!stream) {
        KitLog("OpenReadFile: cannot open \"%s\" (%s): %s", path ? path : "", host.c_str(),
               std::strerror(errno));
        return 0;
    }
    OpenFile file;
    file.open = true;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        file.bytes.insert(file.bytes.end(), chunk, chunk + got);
    bool failed = std::ferror(stream);
    std::fclose(stream);
    if (failed) {
        KitLog("OpenReadFile: cannot read \"%s\" (%s)", path, host.c_str());
        return 0;
    }
    // Reuse a closed slot so long runs do not use up the range.
    std::size_t slot = 0;
    while (slot < files.size() && files[slot].open) ++slot;
    if (slot == files.size()) files.emplace_back();
    files[slot] = std::move(file);
    return kFileBase + static_cast<int>(slot);
}

int IsEndOfFile(int handle) {
    if (Recording()) Record("IsEndOfFile", {double(handle)});
    OpenFile* file = FindFile(handle);
    if (!file) return -1;
    return file->position >= file->bytes.size() ? 1 : 0;
}

// One line per call: only CR LF ends a line and is removed; a lone CR or LF is
// part of the line. At most size - 1 bytes are returned; the rest of a longer
// line comes with the next call. A CR LF right after a full buffer still ends
// that line, so the next call does not return a phantom empty line. Returns
// the number of bytes stored, or -1 for a bad handle or a file at its end.
int ReadTextLine(char* buffer, int size, int handle) {
    if (Recording()) Record("ReadTextLine", {double(size), double(handle)});
    OpenFile* file = FindFile(handle);
    if (!file || !buffer || size <= 0) return -1;
    const std::vector<char>& bytes = file->bytes;
    std::size_t& pos = file->position;
    if (pos >= bytes.size()) {
        buffer[0] = '\0';
        return -1;
    }
    int count = 0;
    while (pos < bytes.size()) {
        if (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') {
            pos += 2;
            break;
        }
        if (count == size - 1) break;
        buffer[count++] = bytes[pos++];
    }
    buffer[count] = '\0';
    return count;
}

int ReleaseHandle(int handle) {
    if (Recording()) Record("ReleaseHandle", {double(handle)});
    OpenFile* file = FindFile(handle);
    if (!file) return -1;
    *file = OpenFile{};
    return 0;
}
