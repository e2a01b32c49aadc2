# cmake -DBUILD_DIR=... -DTARGET=... -DEXPECTED=REGEX -P expect_compile_error.cmake
# Builds TARGET and passes only when the build fails with output matching EXPECTED.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled, but a game source must not reach SDL")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "${TARGET} failed for another reason than the one expected (${EXPECTED}):\n${output}")
endif()
message(STATUS "${TARGET} fails as expected: ${CMAKE_MATCH_0}")
