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
if(VELCURIN_TSAN)
  if(VELCURIN_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
  endif()
  # A target with VELCURIN_NO_TSAN set is built plain: a child that runs
  # under an address-space cap smaller than the runtime's own mappings.
  set(velcurin_tsan_on "$<NOT:$<BOOL:$<TARGET_PROPERTY:VELCURIN_NO_TSAN>>>")
  target_compile_options(velcurin_options INTERFACE "$<${velcurin_tsan_on}:-fsanitize=thread;-fno-omit-frame-pointer>")
  target_link_options(velcurin_options INTERFACE "$<${velcurin_tsan_on}:-fsanitize=thread>")
  set(VELCURIN_TSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/tsan/suppressions.txt)
endif()

# Adds every *.cpp below the given folders (relative to src/) to a target.
function(velcurin_glob_sources target)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/src/${dir}/*.h)
    target_sources(${target} PRIVATE ${found})
  endforeach()
endfunction()
