# i2c-capture needs CLI11 (header only), zlib to read sigrok sessions and toml++ to read SMBus
# device profiles. Without them only i2c-decode is built; I2C_REQUIRE_CAPTURE_TOOL (set by the
# test presets) makes that an error.
i2c_packages_of(capture-tool I2C_CAPTURE_TOOL_PACKAGES)

if(CMAKE_CROSSCOMPILING AND WIN32)
  # CLI11's headers are the host's, the same on every platform; they are copied apart, since the
  # host's include folder must not be searched for this target. zlib is MinGW's, linked
  # statically (libz-mingw-w64-dev).
  find_path(I2C_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(I2C_CLI11_INCLUDE_DIR)
    file(COPY ${I2C_CLI11_INCLUDE_DIR}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11)
    add_library(i2c_cli11 INTERFACE)
    target_include_directories(i2c_cli11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/cli11)
    set(I2C_HAVE_CLI11 ON)
  endif()
  set(ZLIB_USE_STATIC_LIBS ON)
  # toml++ likewise, used from its headers alone (Debian ships its implementation there too).
  find_path(I2C_TOML_INCLUDE_DIR toml++/toml.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(I2C_TOML_INCLUDE_DIR)
    file(COPY ${I2C_TOML_INCLUDE_DIR}/toml++ DESTINATION ${CMAKE_BINARY_DIR}/tomlplusplus)
    add_library(i2c_toml INTERFACE)
    target_include_directories(i2c_toml SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/tomlplusplus)
    target_compile_definitions(i2c_toml INTERFACE TOML_HEADER_ONLY=1)
    set(I2C_HAVE_TOML ON)
  endif()
else()
  find_package(CLI11 CONFIG QUIET)
  if(CLI11_FOUND)
    add_library(i2c_cli11 INTERFACE)
    target_link_libraries(i2c_cli11 INTERFACE CLI11::CLI11)
    set(I2C_HAVE_CLI11 ON)
  endif()
  find_package(tomlplusplus CONFIG QUIET)
  if(tomlplusplus_FOUND)
    add_library(i2c_toml INTERFACE)
    target_link_libraries(i2c_toml INTERFACE tomlplusplus::tomlplusplus)
    set(I2C_HAVE_TOML ON)
  endif()
endif()
find_package(ZLIB QUIET)
if(I2C_HAVE_CLI11 AND I2C_HAVE_TOML AND ZLIB_FOUND)
  set(I2C_TOOL_CAN_BUILD ON)
  # The tests write zips with it too.
  set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_GLOBAL TRUE)
endif()

if(NOT I2C_TOOL_CAN_BUILD)
  set(I2C_TOOL_NEEDS "it needs CLI11, zlib and toml++, the Debian packages ${I2C_CAPTURE_TOOL_PACKAGES}")
  if(I2C_REQUIRE_CAPTURE_TOOL)
    message(FATAL_ERROR "i2c-capture cannot be built: ${I2C_TOOL_NEEDS}. './dev test' installs "
                        "them, or install them yourself.")
  endif()
  message(NOTICE "i2c-capture is not built: ${I2C_TOOL_NEEDS} ('./dev example' installs them). "
                 "i2c-decode is built all the same.")
endif()

