# Resources: the resource compiler krc (tools/krc, built into bin) and
# kemra_add_resources(target file), which compiles a resource text file into
# a C++ source that links the file's resource table into the target. It may
# be called from another folder than the target's: the source is made by a
# target of its own that the target depends on. Files that the resource file
# takes from the build tree are named after DEPENDS, so that they are made
# before krc reads them.
if(NOT TARGET krc)
  add_executable(krc ${CMAKE_SOURCE_DIR}/tools/krc/krc.cpp)
endif()

function(kemra_add_resources target file)
  cmake_parse_arguments(PARSE_ARGV 2 rsrc "" "" "DEPENDS")
  get_filename_component(source ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${source} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_rsrc.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND krc ${source} ${output} ${output}.d
    DEPENDS krc ${source} ${rsrc_DEPENDS}
    DEPFILE ${output}.d
    COMMENT "Compiling resources ${file}")
  add_custom_target(${target}_${stem}_rsrc DEPENDS ${output})
  add_dependencies(${target} ${target}_${stem}_rsrc)
  target_sources(${target} PRIVATE ${output})
  # Each table is named alike inside its own source: never joined in a unity
  # batch; a table of bytes needs no precompiled headers.
  set_source_files_properties(${output} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                              SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The engine's compiled declarations, which every program carries: the
# System symbol table as "SYM2" id 1, the kernel classes' layout records
# as 'Info' id 1 and the class each pointer field names as 'PtrC' id 1. The
# build compiles src/sym/system.sym with the front end kscc (tools/) into
# KEMRA_SYSTEM_DIR; kemra_add_system_resources(target) embeds the files
# into a target through krc.
set(KEMRA_SYSTEM_DIR ${CMAKE_BINARY_DIR}/system)
set(KEMRA_SYSTEM_SM2 ${KEMRA_SYSTEM_DIR}/system.sm2)
set(KEMRA_SYSTEM_IFO ${KEMRA_SYSTEM_DIR}/system.ifo)
set(KEMRA_SYSTEM_PTC ${KEMRA_SYSTEM_DIR}/system.ptc)
file(WRITE ${KEMRA_SYSTEM_DIR}/system.krc.new
     "// The engine's compiled declarations, written by kscc --system.\n"
     "BINARY SYM2 1 \"system.sm2\"\n"
     "BINARY Info 1 \"system.ifo\"\n"
     "BINARY PtrC 1 \"system.ptc\"\n")
file(COPY_FILE ${KEMRA_SYSTEM_DIR}/system.krc.new ${KEMRA_SYSTEM_DIR}/system.krc ONLY_IF_DIFFERENT)

# The table is compiled once, into an object library whose object every
# such target links (a section the linker keeps: no symbol pulls it).
add_library(kemra_system_resources OBJECT)
kemra_add_resources(kemra_system_resources ${KEMRA_SYSTEM_DIR}/system.krc DEPENDS ${KEMRA_SYSTEM_SM2}
                    ${KEMRA_SYSTEM_IFO} ${KEMRA_SYSTEM_PTC})
# The files are made in another folder: the target orders the builds.
add_dependencies(kemra_system_resources_system_rsrc kemra_system_files)

function(kemra_add_system_resources target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:kemra_system_resources>)
endfunction()
