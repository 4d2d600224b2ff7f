# How the programs that ship are built: add_program_resources() gives each
# its version resource, manifest and icon, strips its image and lists it for
# scripts/release; on the Windows build and the release's Linux one no input
# varies with the folder.

# What gcc writes of a path (debug information, __FILE__) names the source
# and build folders as "." and "build": the same bytes from any folder. The
# build folder's map comes last, since gcc tries the last match first and a
# build folder may lie inside the source tree.
set(folder_maps "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
  "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")

if(WIN32)
  # gcc's code is the same with -g; only the .debug file keeps it.
  add_compile_options(-g ${folder_maps})
  # No code of the Windows build catches an exception (the libraries that
  # both programs share, their entry points, the test programs): one thrown
  # ends the run in abort() whether the frames it passes have unwind tables
  # or not. Without exceptions and unwind tables they have neither tables nor
  # cleanup paths, and the linker drops each function and datum that nothing
  # uses. The same flags for everything: the libraries are compiled once.
  add_compile_options(-fno-exceptions -fno-asynchronous-unwind-tables
    -ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
  # windres hands its include folders to the preprocessor through the shell
  # unquoted, so a source folder with a blank or "&" breaks it; the resource
  # scripts include only system headers, so it gets none.
  set(CMAKE_RC_COMPILE_OBJECT
    "<CMAKE_RC_COMPILER> -O coff <DEFINES> <FLAGS> <SOURCE> <OBJECT>")
endif()

# The release's Linux patchpreview: the same bytes from any folder, and no
# library that a Debian 12 machine may lack (libcrypto and the C++ library
# linked in; only the C library is the system's), stripped.
option(PATCHLAUNCHER_RELEASE_LINUX "Build patchpreview as the release ships it" OFF)
if(PATCHLAUNCHER_RELEASE_LINUX AND NOT WIN32)
  add_compile_options(${folder_maps})
  add_link_options(-static-libstdc++ -static-libgcc -s)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()

set(PATCHLAUNCHER_COMPANY "Dorvik")  # the maker, as the suite's registry keys name it
set(PATCHLAUNCHER_PRODUCT "Veltrane Kesmar 21")
set(PATCHLAUNCHER_COPYRIGHT "© 2026 Dorvik")
set(program_templates ${CMAKE_CURRENT_LIST_DIR}/../resources)

# add_program_resources(TARGET DESCRIPTION text
#                       MANIFEST_LEVEL asInvoker|requireAdministrator
#                       [DETACHED_CONSOLE] [ICON file])
# DESCRIPTION is the FileDescription, which the administrator prompt and
# Explorer show as the program's name. DETACHED_CONSOLE is for a console
# program that shows nothing there: its manifest asks Windows not to give it
# a console of its own. The shipped image has no debug information;
# TARGET.exe.debug beside it keeps that, tied by a debug link.
function(add_program_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DETACHED_CONSOLE"
    "DESCRIPTION;MANIFEST_LEVEL;ICON" "")
  if(NOT arg_DESCRIPTION OR NOT arg_MANIFEST_LEVEL MATCHES "^(asInvoker|requireAdministrator)$")
    message(FATAL_ERROR "add_program_resources(${target}): needs DESCRIPTION and "
      "MANIFEST_LEVEL asInvoker or requireAdministrator")
  endif()
  if(NOT arg_ICON)
    set(arg_ICON ${program_templates}/icon/PatchLauncher.ico)
  endif()
  set(v ${CMAKE_PROJECT_VERSION_MAJOR},${CMAKE_PROJECT_VERSION_MINOR},${CMAKE_PROJECT_VERSION_PATCH})
  set(PROGRAM_VERSION_COMMAS ${v},0)
  string(REPLACE "," "." PROGRAM_VERSION4 ${PROGRAM_VERSION_COMMAS})
  set(PROGRAM_NAME ${target})
  set(PROGRAM_FILE ${target}.exe)
  set(PROGRAM_IDENTITY "${PATCHLAUNCHER_COMPANY}.Kesmar21.${target}")
  set(PROGRAM_DESCRIPTION "${arg_DESCRIPTION}")
  set(EXECUTION_LEVEL ${arg_MANIFEST_LEVEL})
  # The template's windowsSettings end with this: nothing, or the element on
  # lines of its own (a bracket argument drops the newline after "[[").
  set(PROGRAM_CONSOLE_POLICY "")
  if(arg_DETACHED_CONSOLE)
    set(PROGRAM_CONSOLE_POLICY [[

      <!-- Started outside a console (a double click, an elevation), no
           console window opens for it from Windows 11 24H2 and Server 2025
           on; older versions ignore this. Started in one, it uses that. -->
      <consoleAllocationPolicy xmlns="http://schemas.microsoft.com/SMI/2024/WindowsSettings">detached</consoleAllocationPolicy>]])
  endif()
  set(PROGRAM_ICON ${arg_ICON})
  set(out ${CMAKE_BINARY_DIR}/resources)
  set(PROGRAM_MANIFEST ${out}/${target}.manifest)
  configure_file(${program_templates}/program.manifest.in ${PROGRAM_MANIFEST} @ONLY)
  configure_file(${program_templates}/program.rc.in ${out}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${out}/${target}.rc)
  # windres reports no dependencies: rebuild when the files it embeds change.
  set_source_files_properties(${out}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${PROGRAM_MANIFEST};${arg_ICON}")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${target}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # objcopy stamps the PE header with the time unless SOURCE_DATE_EPOCH says
  # otherwise; 0, as the linker leaves it, keeps the bytes the same.
  set(exe $<TARGET_FILE:${target}>)
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug ${exe} ${exe}.debug
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${exe}.debug ${exe}
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY PATCHLAUNCHER_SHIPPED
    "${target}.exe\t${arg_DESCRIPTION}")
  add_dependencies(shipped_programs ${target})
endfunction()

# shipped_programs builds them all; shipped-programs.txt lists them, one a
# line: file name, tab, description. Written once every call is made.
if(NOT TARGET shipped_programs)
  add_custom_target(shipped_programs)
endif()
function(write_shipped_programs)
  get_property(lines GLOBAL PROPERTY PATCHLAUNCHER_SHIPPED)
  list(JOIN lines "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/shipped-programs.txt.new "${text}\n")
  file(COPY_FILE ${CMAKE_BINARY_DIR}/shipped-programs.txt.new
    ${CMAKE_BINARY_DIR}/shipped-programs.txt ONLY_IF_DIFFERENT)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL write_shipped_programs)
