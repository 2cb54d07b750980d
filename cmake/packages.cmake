# The Debian packages of one group in packages.txt (the list ./dev and .ci/run install from).
function(i2c_packages_of group out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/packages.txt lines REGEX "^${group}:")
  list(GET lines 0 line)
  string(REGEX REPLACE "^${group}:[ ]*" "" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()
