# Runs at the end of an install. CMAKE_INSTALL_MANIFEST_FILES lists every file
# the install has put in place so far, which are the program files setup
# restores; files the program makes later (settings, log) are not among them.
# A relative --prefix counts from where cmake --install runs.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(root "$ENV{DESTDIR}${prefix}")
set(copy "${root}/.setup")

file(REMOVE_RECURSE "${copy}")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  get_filename_component(installed "${installed}" ABSOLUTE)
  file(RELATIVE_PATH relative "${root}" "${installed}")
  if(relative MATCHES "^\\.\\./|^\\.setup/")
    continue()
  endif()
  get_filename_component(subfolder "${relative}" DIRECTORY)
  file(COPY "${installed}" DESTINATION "${copy}/${subfolder}")
endforeach()
file(COPY "${LH_DIST_DIR}/quillmap.dat.in" DESTINATION "${copy}")

set(LH_INSTALL_DIR "${prefix}")
configure_file("${LH_DIST_DIR}/quillmap.dat.in" "${root}/quillmap.dat" @ONLY)
message(STATUS "Setup copy: ${copy}")
