# Lets a newer install over an older one (cmake --install into the same
# folder) keep the files the user changed, as setup does on a repair: the
# files user-files lists. The install's first step puts aside each such file
# that differs from the copy the older install shipped (or that it did not
# ship at all); its last step, once the new files and their setup copy are in
# place, puts each back, and where the new install put another file in its
# place, that one goes beside it as NAME.default. Shipped defaults already
# there (NAME.default) are no one's edits and stay where they are.

# The install folder as this install writes it (a staging root in front of a
# relative prefix, which counts from where cmake --install runs).
function(lh_install_root out)
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(${out} "$ENV{DESTDIR}${prefix}" PARENT_SCOPE)
endfunction()

set(LH_USER_FILES_LIST "${CMAKE_CURRENT_LIST_DIR}/user-files")
# Inside the install folder, so that putting aside is a rename; an install
# that stopped half way leaves the user's files there for the next one.
set(LH_PUT_ASIDE ".setup-kept")

# The files in ROOT that user-files names, relative to ROOT.
function(lh_user_files_in root out)
  file(STRINGS "${LH_USER_FILES_LIST}" entries REGEX "^[^#]")
  set(found)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "/$")
      file(GLOB_RECURSE under LIST_DIRECTORIES false RELATIVE "${root}" "${root}/${entry}*")
      list(APPEND found ${under})
    elseif(EXISTS "${root}/${entry}" AND NOT IS_DIRECTORY "${root}/${entry}")
      list(APPEND found "${entry}")
    endif()
  endforeach()
  list(FILTER found EXCLUDE REGEX "\\.default$")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(lh_same_content first second out)
  set(same FALSE)
  if(EXISTS "${first}" AND EXISTS "${second}")
    file(SHA256 "${first}" first_hash)
    file(SHA256 "${second}" second_hash)
    if(first_hash STREQUAL second_hash)
      set(same TRUE)
    endif()
  endif()
  set(${out} ${same} PARENT_SCOPE)
endfunction()

function(lh_put_aside_user_files)
  lh_install_root(root)
  if(NOT IS_DIRECTORY "${root}")
    return()
  endif()
  lh_user_files_in("${root}" candidates)
  foreach(relative IN LISTS candidates)
    lh_same_content("${root}/${relative}" "${root}/.setup/${relative}" shipped)
    set(aside "${root}/${LH_PUT_ASIDE}/${relative}")
    # A file already aside is the user's from an install that stopped.
    if(shipped OR EXISTS "${aside}")
      continue()
    endif()
    get_filename_component(folder "${aside}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(RENAME "${root}/${relative}" "${aside}")
  endforeach()
endfunction()

function(lh_put_back_user_files)
  lh_install_root(root)
  set(aside "${root}/${LH_PUT_ASIDE}")
  if(NOT IS_DIRECTORY "${aside}")
    return()
  endif()
  file(GLOB_RECURSE kept LIST_DIRECTORIES false RELATIVE "${aside}" "${aside}/*")
  foreach(relative IN LISTS kept)
    set(file "${root}/${relative}")
    lh_same_content("${file}" "${aside}/${relative}" same)
    if(EXISTS "${file}" AND NOT same)
      file(RENAME "${file}" "${file}.default")
      message("Kept your ${relative}; the shipped one is beside it as ${relative}.default")
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(RENAME "${aside}/${relative}" "${file}")
  endforeach()
  file(REMOVE_RECURSE "${aside}")
endfunction()
