# Runs at the end of an install. CMAKE_INSTALL_MANIFEST_FILES lists every file
# the install has put in place so far, which are the program files setup
# restores; files the program makes later (settings, log) are not among them.
include("${CMAKE_CURRENT_LIST_DIR}/KeepUserFiles.cmake")
lh_install_root(root)
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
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

# Files that name the install folder are kept as templates and filled in for
# the folder they are placed in, here and by setup.
file(GLOB templates "${LH_DIST_DIR}/*.in")
file(COPY ${templates} DESTINATION "${copy}")
execute_process(COMMAND "${root}/place-templates" "${copy}" "${root}" "${prefix}"
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Setup copy: ${copy}")

# Last, now that the copy holds the shipped files: the user's own versions of
# the files they may change go back in place (KeepUserFiles.cmake).
lh_put_back_user_files()
