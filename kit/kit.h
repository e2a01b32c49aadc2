// The kit: every platform operation the game may call, and nothing more.
//
// The operations are named as the game calls them and implemented over SDL2.
// Results follow one style: -1 for failure, 0 or a handle for success. Handles
// are plain ints; 0 is never a valid handle, and each kind of handle (image,
// sound, music, file) lives in its own range so that a handle of one kind is
// "no handle" to the operations of another.
#pragma once

#include <cstdint>

using KitColor = std::uint32_t;

// Window and frame.
int SetWindowCaption(const char* text);   // before StartKit
int ChangeWindowMode(int windowed);       // 1: a window; default full screen
int StartKit();                           // -1 on failure (no display, a second copy)
int ShutdownKit();
int SelectDrawTarget(int target);   // -2: the back buffer
int PumpMessages();                 // non-zero once the window was closed
int ClearTarget();
int PresentFrame();   // shows the frame, returns at 60 frames a second

// Input.
int IsKeyHeld(int scanCode);   // PC scan codes: 1 Esc, 57 Space, 59 F1, ...
int GetPadBits(int kind);      // 1: pad 1 alone; 0x1001: pad 1 merged with Z/X

// Clock and random numbers.
int GetTickMs();         // ms since start-up, never negative
int RandomUpTo(int n);   // uniform 0..n inclusive (MT19937)

// Images.
int SetColorKey(int red, int green, int blue);
int LoadImageTiles(const char* path, int total, int across, int down, int tileWidth, int tileHeight,
                   int* handles, int unused);
int DrawImageRotated(int x, int y, double scale, double angle, int handle, int transparent, int mirror);

// Shapes and colour.
KitColor MakeColor(int red, int green, int blue);
int DrawRect(int x1, int y1, int x2, int y2, KitColor color, int fill);
int PaintCircle(int x, int y, int radius, KitColor color, int fill, int thickness);
int SetBlendMode(int mode, int value);   // 1: blend with opacity value; 0: off

// Text, in the kit's default font (a Japanese gothic face). Strings are UTF-8.
int SetTextSize(int size);
int SetTextWeight(int weight);
int DrawTextAt(int x, int y, const char* text, KitColor color, int edgeColor);
int DrawTextFormat(int x, int y, KitColor color, const char* pattern, ...);   // "%d" only

// Audio.
int LoadSoundEffect(const char* path, int buffers, int unused);
int PlaySoundHandle(int handle, int playType, int fromStart);
int LoadMusic(const char* path);
int StartMusic(int handle, int playType);   // loops; replaces what plays
int HaltMusic(int handle);
int IsMusicPlaying(int handle);   // 1, 0, or -1 for a value that is no music handle

// Files (a backslash in a path is a folder separator).
int OpenReadFile(const char* path, int unused);   // 0 on failure
int IsEndOfFile(int handle);                      // 1 at end, 0 before, -1 bad handle
int ReadTextLine(char* buffer, int size, int handle);
int ReleaseHandle(int handle);

// Files read and written whole, outside the line reader (the save file).
// ReadFileBytes: at most `size` bytes from the start of a regular file; the
// count read, 0 when there is no such file, -1 when it is there but cannot be
// read. WriteFileAtomically: the bytes go to a temporary beside the file,
// created anew (never through a link or over another file), then renamed
// over it, so the file holds its old bytes or the new ones, never a part; a
// missing folder is made. 0, or -1 with the file as it was. After a -1,
// LastFileFailure says why in a few words.
int ReadFileBytes(const char* path, void* bytes, int size);
int WriteFileAtomically(const char* path, const void* bytes, int size);
const char* LastFileFailure();

// The kit's own log, Log.txt in the working directory. Available to every
// part of the program that must report a failure in one line.
void KitLog(const char* format, ...);
// A failure met over and over (a map read every frame) is logged once: the
// line is written unless it is the one last logged under `key`, and
// KitLogForget(key) after a success makes the next failure news again.
void KitLogOnce(const char* key, const char* format, ...);
void KitLogForget(const char* key);
