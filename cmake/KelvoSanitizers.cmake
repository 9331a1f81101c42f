# KELVO_SANITIZE: every target is built with AddressSanitizer and
# UndefinedBehaviorSanitizer; undefined behaviour stops the program as a
# memory error does, so that no report goes by unnoticed.
# KELVO_BUILD_FUZZ (clang only) implies it and adds the coverage
# instrumentation libFuzzer steers by to everything but the fuzz drivers'
# own link step, which brings in libFuzzer itself (fuzz/CMakeLists.txt).
if(KELVO_BUILD_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KELVO_BUILD_FUZZ needs clang (CXX=clang++)")
endif()
if(KELVO_SANITIZE OR KELVO_BUILD_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KELVO_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
