# Common compile settings for every target of the project.
add_library(velcurin_options INTERFACE)
target_compile_options(velcurin_options INTERFACE -Wall -Wextra)
if(VELCURIN_WERROR)
  target_compile_options(velcurin_options INTERFACE -Werror)
endif()
target_compile_definitions(velcurin_options INTERFACE
  QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING)
if(VELCURIN_SANITIZE)
  target_compile_options(velcurin_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velcurin_options INTERFACE -fsanitize=address,undefined)
endif()

# Adds every *.cpp below the given folders (relative to src/) to a target.
function(velcurin_glob_sources target)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/src/${dir}/*.h)
    target_sources(${target} PRIVATE ${found})
  endforeach()
endfunction()
