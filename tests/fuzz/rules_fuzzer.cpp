// libFuzzer target: arbitrary bytes as a stage map file, read through the
// kit's file layer (headless) and played by the stage rules.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "kit/kit.h"
#include "kit/kit_headless.h"
#include "tests/fuzz/rules_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directories("mapdata");
    KitSetHeadless(true);
    if (StartKit() == -1) return -1;
    SelectDrawTarget(-2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rulesfuzz::RunInput(data, size);
    return 0;
}
