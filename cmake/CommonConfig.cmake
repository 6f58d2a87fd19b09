# Build settings shared by every target of the project.
add_library(brannoc_options INTERFACE)
target_compile_features(brannoc_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(brannoc_options INTERFACE -Wall -Wextra -Wpedantic)
# GCC 12 reports false -Wrestrict warnings inside std::string's operator+ at -O2.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(brannoc_options INTERFACE -Wno-restrict)
endif()
target_compile_definitions(brannoc_options INTERFACE
  BRANNOC_VERSION="${PROJECT_VERSION}"
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)

if(BRANNOC_SANITIZE)
  target_compile_options(brannoc_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(brannoc_options INTERFACE -fsanitize=address,undefined)
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Fuzz builds instrument the whole core, so that libFuzzer sees coverage inside it. Every
# sanitizer report stops the run: a recovered one would let a finding pass as a clean run.
if(BRANNOC_BUILD_FUZZ)
  target_compile_options(brannoc_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(brannoc_options INTERFACE -fsanitize=address,undefined)
endif()
