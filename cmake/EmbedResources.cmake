# Resources compiled into the programs, and the program's version.
#
# At configure time this writes <build>/generated/coralink/ProgramVersion.h
# from the project version and the count of commits (the source revision;
# empty outside a git work tree), which the platform layer serves as the
# program's version resource.
#
#   qb_embed_resources(<target> DIRECTORY <folder> [MODULE <name>] [TYPE <type>]
#                      [PATTERNS <glob>...])
#
# compiles the files of <folder> (not its sub-folders; PATTERNS narrows the
# choice, "*" by default) into <target> and registers them with the platform's
# resources when the target is loaded. Each file "<stem>.<extension>" becomes
# the resource <stem> of type <extension> (the type RT_HTML when the file has
# no extension), or of type <type> when TYPE is given: a number, a standard
# type keyword (ACCELERATOR BITMAP CURSOR DIALOG FONT HTML ICON MANIFEST MENU
# MESSAGETABLE RCDATA STRING VERSION) or any other text. In a resource name
# every character other than a letter, a digit or '_' becomes '_', as the
# program's resource look-ups do with the names they are given. MODULE puts
# the files in a compiled-in module of that name instead of the main module.
#
# The target must be an executable or a shared library: the linker would drop
# the registration from a static library, since nothing refers to it.

set(QB_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

set(QB_SOURCE_REVISION "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE _qb_revision
    RESULT_VARIABLE _qb_revision_result
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(_qb_revision_result EQUAL 0 AND _qb_revision MATCHES "^[0-9]+$")
    set(QB_SOURCE_REVISION "${_qb_revision}")
  endif()
endif()

foreach(_qb_part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${_qb_part}}" STREQUAL "")
    set(QB_VERSION_${_qb_part} 0)
  else()
    set(QB_VERSION_${_qb_part} "${PROJECT_VERSION_${_qb_part}}")
  endif()
endforeach()

file(CONFIGURE OUTPUT "${QB_GENERATED_DIR}/coralink/ProgramVersion.h" CONTENT [==[
#pragma once
// Generated at configure time from the project version and the source
// revision: do not edit.

#define CORALINK_VERSION_MAJOR @QB_VERSION_MAJOR@
#define CORALINK_VERSION_MINOR @QB_VERSION_MINOR@
#define CORALINK_VERSION_BUILD @QB_VERSION_PATCH@
#define CORALINK_VERSION_REVISION @QB_VERSION_TWEAK@
#define CORALINK_VERSION_TEXT "@QB_VERSION_MAJOR@.@QB_VERSION_MINOR@.@QB_VERSION_PATCH@.@QB_VERSION_TWEAK@"
#define CORALINK_SOURCE_REVISION "@QB_SOURCE_REVISION@"
#define CORALINK_PRODUCT_NAME "Coralink"
#define CORALINK_COMPANY_NAME "Halvora Tamsu"
]==] @ONLY)

# The resource type text of a TYPE argument: "#<number>" for numbers and the
# standard keywords, else the text itself.
function(_qb_resource_type_text type out)
  set(_keywords ACCELERATOR=9 BITMAP=2 CURSOR=1 DIALOG=5 FONT=8 HTML=23 ICON=3 MANIFEST=24
                MENU=4 MESSAGETABLE=11 RCDATA=10 STRING=6 VERSION=16)
  string(TOUPPER "${type}" _upper)
  if(type MATCHES "^#?([0-9]+)$")
    set(${out} "#${CMAKE_MATCH_1}" PARENT_SCOPE)
    return()
  endif()
  foreach(_pair ${_keywords})
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _keyword)
    list(GET _pair 1 _number)
    if(_upper STREQUAL _keyword)
      set(${out} "#${_number}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "${type}" PARENT_SCOPE)
endfunction()

function(qb_embed_resources target)
  cmake_parse_arguments(ARG "" "DIRECTORY;MODULE;TYPE" "PATTERNS" ${ARGN})
  if(NOT ARG_DIRECTORY)
    message(FATAL_ERROR "qb_embed_resources(${target}): DIRECTORY is required")
  endif()
  get_target_property(_kind ${target} TYPE)
  if(NOT _kind MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    message(FATAL_ERROR "qb_embed_resources(${target}): only executables and shared libraries hold resources")
  endif()
  get_filename_component(_folder "${ARG_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT ARG_PATTERNS)
    set(ARG_PATTERNS "*")
  endif()
  set(_globs "")
  foreach(_pattern ${ARG_PATTERNS})
    list(APPEND _globs "${_folder}/${_pattern}")
  endforeach()
  file(GLOB _files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${_globs})
  list(SORT _files)
  if(ARG_TYPE)
    _qb_resource_type_text("${ARG_TYPE}" _fixed_type)
  endif()

  # Symbols of the generated source are local to it; the counter keeps
  # several calls for one target apart.
  get_property(_count TARGET ${target} PROPERTY QB_EMBED_COUNT)
  if(NOT _count)
    set(_count 0)
  endif()
  math(EXPR _next "${_count} + 1")
  set_property(TARGET ${target} PROPERTY QB_EMBED_COUNT ${_next})
  string(MAKE_C_IDENTIFIER "${target}_${_count}" _id)
  set(_source "${CMAKE_CURRENT_BINARY_DIR}/${_id}_resources.cpp")

  set(_asm "")
  set(_decls "")
  set(_rows "")
  set(_index 0)
  foreach(_file ${_files})
    if(_file MATCHES "[\"\\\\\n]")
      message(FATAL_ERROR "qb_embed_resources(${target}): unusable file name ${_file}")
    endif()
    get_filename_component(_file_name "${_file}" NAME)
    string(FIND "${_file_name}" "." _dot REVERSE)
    if(_dot GREATER 0)
      string(SUBSTRING "${_file_name}" 0 ${_dot} _stem)
      math(EXPR _after "${_dot} + 1")
      string(SUBSTRING "${_file_name}" ${_after} -1 _extension)
    else()
      set(_stem "${_file_name}")
      set(_extension "")
    endif()
    if(ARG_TYPE)
      set(_type "${_fixed_type}")
    elseif(_extension STREQUAL "")
      set(_type "#23")
    else()
      set(_type "${_extension}")
    endif()
    string(REGEX REPLACE "[^A-Za-z0-9_]" "_" _name "${_stem}")
    set(_symbol "qb_res_${_id}_${_index}")
    string(APPEND _asm
      "    \".balign 16\\n\"\n"
      "    \"${_symbol}:\\n\"\n"
      "    \".incbin \\\"${_file}\\\"\\n\"\n"
      "    \"${_symbol}_end:\\n\"\n"
      "    \".balign 8\\n\"\n"
      "    \"${_symbol}_size: .quad ${_symbol}_end - ${_symbol}\\n\"\n")
    string(APPEND _decls
      "extern \"C\" QB_HIDDEN const unsigned char ${_symbol}[];\n"
      "extern \"C\" QB_HIDDEN const unsigned long long ${_symbol}_size;\n")
    string(APPEND _rows "    {\"${_type}\", \"${_name}\", ${_symbol}, static_cast<std::size_t>(${_symbol}_size)},\n")
    math(EXPR _index "${_index} + 1")
  endforeach()

  set(_module "${ARG_MODULE}")
  if(_index EQUAL 0)
    set(_content "// Generated by qb_embed_resources: no files in ${_folder}.\n")
  else()
    set(_content
"// Generated by qb_embed_resources from ${_folder}: do not edit.
#include \"platform/Resources.h\"

#include <cstddef>

#define QB_HIDDEN __attribute__((visibility(\"hidden\")))

__asm__(
    \".pushsection .rodata\\n\"
${_asm}    \".popsection\\n\");

${_decls}
namespace {

const winx::EmbeddedResource kResources[] = {
${_rows}};

// Registers the table when the program or library is loaded. It only
// records pointers: nothing is read or opened here.
struct Registration {
    Registration() { winx::RegisterEmbeddedResources(\"${_module}\", kResources, sizeof kResources / sizeof kResources[0]); }
} registration;

}  // namespace
")
  endif()
  # An unchanged table keeps its time stamp, so nothing is rebuilt for it.
  set(_old "")
  if(EXISTS "${_source}")
    file(READ "${_source}" _old)
  endif()
  if(NOT _old STREQUAL _content)
    file(WRITE "${_source}" "${_content}")
  endif()
  target_sources(${target} PRIVATE "${_source}")
  set_source_files_properties("${_source}" PROPERTIES OBJECT_DEPENDS "${_files}")
endfunction()
