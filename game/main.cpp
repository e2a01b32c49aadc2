// The program's entry: the command line is the arguments joined by single
// spaces, with leading blanks removed, as the game's frame expects it.
#include <string>

#include "game_main.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    size_t start = 0;
    while (start < commandLine.size() && static_cast<unsigned char>(commandLine[start]) <= 32) ++start;
    return GameMain(commandLine.c_str() + start);
}
