# Every fuzz target (tests/fuzz/*_fuzz.cpp, a new one included as it
# appears) built by the normal compiler into a replay program
# (FuzzReplay.cpp, no libFuzzer) and run over a few seeds as the test
# <target>_seed_replay: a target that no longer builds, or whose checks a
# seed breaks, fails in CI rather than at the start of a later fuzz run.
# The fuzz build (tests/fuzz/CMakeLists.txt) makes the targets themselves.
#
# A program of its own per target would link the engine's libraries some
# sixty times, so the targets share a few programs, one per set of
# libraries: each target's input function is renamed KemraReplay_<target>
# (its initialiser KemraReplayInit_<target>) and a generated table lists
# them. A target not named below joins "engine". Each source compiles alone
# (its helpers are its own, in an anonymous namespace).
set(KEMRA_REPLAY_GROUP_player coreblocks_fuzz inetstream_fuzz playercommand_fuzz coreprofile_fuzz)
set(KEMRA_REPLAY_GROUP_shell shellheader_fuzz corepackage_fuzz shellreader_fuzz)
set(KEMRA_REPLAY_GROUP_ax axstream_fuzz pct_fuzz)
set(KEMRA_REPLAY_GROUP_npstream npstream_fuzz)
# Targets that compile in sources the engine group's libraries hold too
# (the window layout list with stand-ins of its own, the version file's
# reader, the symbol table builder): the engine and the kernel's test
# helpers alone.
set(KEMRA_REPLAY_GROUP_apart windowlayout_fuzz update_check_fuzz typedprops_fuzz)
# The script editor's program, whose classes share names with the debugger's.
set(KEMRA_REPLAY_GROUP_editor srcedit_fuzz)
set(KEMRA_REPLAY_GROUPS engine player shell ax npstream apart editor)
# The groups whose targets link the engine: their program's root installs
# its configuration (FuzzReplayEngineRoot.cpp), the player core's where the
# targets carry the core (FuzzReplayPlayerRoot.cpp); the others install
# nothing.
set(KEMRA_REPLAY_ENGINE_GROUPS engine apart editor)

# Sources a target compiles in that its program's libraries lack.
set(KEMRA_REPLAY_SOURCES_gltexels_fuzz ${CMAKE_SOURCE_DIR}/components/openglrender/GlTexels.cpp)
set(KEMRA_REPLAY_SOURCES_composite_fuzz ${CMAKE_SOURCE_DIR}/components/openglrender/GlCompositeRaster.cpp)
set(KEMRA_REPLAY_SOURCES_windowlayout_fuzz ${CMAKE_SOURCE_DIR}/framework/WindowLayout.cpp)
set(KEMRA_REPLAY_SOURCES_update_check_fuzz ${CMAKE_SOURCE_DIR}/revuriz/UpdateVersionFile.cpp)
set(KEMRA_REPLAY_SOURCES_shellreader_fuzz ${CMAKE_SOURCE_DIR}/shell/play/PlayOptions.cpp)
set(KEMRA_REPLAY_SOURCES_npstream_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/support/NpHostHarness.cpp)

# Seeds: small inputs every target takes (tests/data/fuzz/small), the
# target's own folder of tests/data/fuzz when there is one, and what the
# seed writers of this build make (with the fixtures that make it).
set(KEMRA_SEED_POOL_DIRS texture material poly links particles skeletons submaps sound wing camlight rawjpeg tracks)
list(TRANSFORM KEMRA_SEED_POOL_DIRS PREPEND ${CMAKE_CURRENT_BINARY_DIR}/data/)
set(KEMRA_SEED_POOL_FIXTURES texmap_pools material_pools polyload_pools polymesh_pools linkload_pools
    particle_pools skeleton_pools submap_pools sound_pools wing_pools camlight_pools rawjpeg_pools track_pools)
foreach(name poolimage_fuzz texmap_fuzz material_fuzz sound_fuzz rawjpeg_fuzz polyload_fuzz linkload_fuzz
             particle_fuzz wing_fuzz skeleton_fuzz submap_fuzz)
  set(KEMRA_REPLAY_SEEDS_${name} ${KEMRA_SEED_POOL_DIRS})
  set(KEMRA_REPLAY_FIXTURES_${name} ${KEMRA_SEED_POOL_FIXTURES})
endforeach()
set(KEMRA_REPLAY_SEEDS_gltexels_fuzz ${CMAKE_CURRENT_BINARY_DIR}/data/texture)
set(KEMRA_REPLAY_FIXTURES_gltexels_fuzz texmap_pools)
set(KEMRA_REPLAY_SEEDS_inetstream_fuzz ${CMAKE_CURRENT_BINARY_DIR}/data/web)
set(KEMRA_REPLAY_FIXTURES_inetstream_fuzz web_files)
set(KEMRA_REPLAY_SEEDS_movie_fuzz ${CMAKE_CURRENT_BINARY_DIR}/data/movie)
set(KEMRA_REPLAY_FIXTURES_movie_fuzz movie_files)
set(KEMRA_REPLAY_SEEDS_picture_fuzz ${KEMRA_PICTURE_SEEDS})
set(KEMRA_REPLAY_SEEDS_soundfile_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/data/sound)

file(GLOB KEMRA_REPLAY_TARGETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(group ${KEMRA_REPLAY_GROUPS})
  set(members_${group})
endforeach()
foreach(source ${KEMRA_REPLAY_TARGETS})
  get_filename_component(name ${source} NAME_WE)
  set(group engine)
  foreach(g ${KEMRA_REPLAY_GROUPS})
    if(name IN_LIST KEMRA_REPLAY_GROUP_${g})
      set(group ${g})
    endif()
  endforeach()
  list(APPEND members_${group} ${name})
  # Compiled as in the fuzz build, whose targets see the script budget.
  set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON COMPILE_DEFINITIONS
      "LLVMFuzzerTestOneInput=KemraReplay_${name};LLVMFuzzerInitialize=KemraReplayInit_${name};KEMRA_SCRIPT_BUDGET")
endforeach()

foreach(group ${KEMRA_REPLAY_GROUPS})
  if(NOT members_${group})
    continue()
  endif()
  set(program fuzz_replay_${group})
  set(declarations "")
  set(rows "")
  set(sources)
  foreach(name ${members_${group}})
    string(APPEND declarations "extern \"C\" int KemraReplay_${name}(const uint8_t*, size_t);\n"
           "extern \"C\" int KemraReplayInit_${name}(int*, char***) __attribute__((weak));\n")
    string(APPEND rows "    {\"${name}\", KemraReplay_${name}, KemraReplayInit_${name}},\n")
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.cpp ${KEMRA_REPLAY_SOURCES_${name}})
  endforeach()
  # The table: an initialiser a target does not define is a null weak symbol.
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${program}_targets.cpp CONTENT
       "#include \"tests/fuzz/FuzzReplay.h\"\n\n${declarations}\nconst FuzzReplayTarget kFuzzReplayTargets[] = {\n${rows}};\nconst size_t kFuzzReplayTargetCount = sizeof kFuzzReplayTargets / sizeof kFuzzReplayTargets[0];\n")
  list(REMOVE_DUPLICATES sources)
  if(group IN_LIST KEMRA_REPLAY_ENGINE_GROUPS)
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzReplayEngineRoot.cpp)
  elseif(group STREQUAL "player")
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzReplayPlayerRoot.cpp)
  else()
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzReplayPlainRoot.cpp)
  endif()
  add_executable(${program} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzReplay.cpp
                 ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${program}_targets.cpp ${sources})
  target_compile_definitions(${program} PRIVATE KEMRA_FUZZ_REPLAY)
  target_include_directories(${program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  foreach(name ${members_${group}})
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/data/fuzz/small ${KEMRA_REPLAY_SEEDS_${name}})
    string(REGEX REPLACE "_fuzz$" "" stem ${name})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/data/fuzz/${stem})
      list(APPEND seeds ${CMAKE_CURRENT_SOURCE_DIR}/data/fuzz/${stem})
    endif()
    add_test(NAME ${name}_seed_replay COMMAND ${program} ${name} ${seeds})
    set_tests_properties(${name}_seed_replay PROPERTIES LABELS fuzzreplay)
    if(KEMRA_REPLAY_FIXTURES_${name})
      set_tests_properties(${name}_seed_replay PROPERTIES FIXTURES_REQUIRED "${KEMRA_REPLAY_FIXTURES_${name}}")
    endif()
  endforeach()
endforeach()

# The engine's targets, the window framework and the authoring tool among them (the
# dialog templates, the editor programs, the hand-over's command line), and the script
# debugger (breakpoint conditions).
set(KEMRA_REPLAY_BUDGET ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzReplayBudget.cpp)
set_source_files_properties(${KEMRA_REPLAY_BUDGET} PROPERTIES COMPILE_DEFINITIONS KEMRA_SCRIPT_BUDGET
                            SKIP_UNITY_BUILD_INCLUSION ON)
if(TARGET fuzz_replay_engine)
  target_sources(fuzz_replay_engine PRIVATE ${KEMRA_REPLAY_BUDGET})
  target_link_libraries(fuzz_replay_engine PRIVATE revuriz_tool kemra_rarir kemra_test_support)
  kemra_add_system_resources(fuzz_replay_engine)
endif()
if(TARGET fuzz_replay_editor)
  target_link_libraries(fuzz_replay_editor PRIVATE kemra_kemraedit kemra_test_kernel)
  kemra_add_resources(fuzz_replay_editor ${CMAKE_SOURCE_DIR}/editor/KemraEdit.krc)
endif()
if(TARGET fuzz_replay_apart)
  target_link_libraries(fuzz_replay_apart PRIVATE kemra_engine kemra_test_kernel)
endif()
# The player core with the test site.
if(TARGET fuzz_replay_player)
  target_sources(fuzz_replay_player PRIVATE ${KEMRA_REPLAY_BUDGET})
  target_link_libraries(fuzz_replay_player PRIVATE kemra_player kemra_test_support)
  kemra_add_system_resources(fuzz_replay_player)
  kemra_add_resources(fuzz_replay_player ${CMAKE_CURRENT_SOURCE_DIR}/player/player_tests.krc)
endif()
# The shells' readers: the shell code alone.
if(TARGET fuzz_replay_shell)
  target_link_libraries(fuzz_replay_shell PRIVATE kemra_shell)
endif()
# The control's readers: the control's code on the shell code.
if(TARGET fuzz_replay_ax)
  target_link_libraries(fuzz_replay_ax PRIVATE kemra_ax)
endif()
# The plug-in's streams: the plug-in's code, the host harness, and the
# stand-in core the netscape tests install.
if(TARGET fuzz_replay_npstream)
  target_link_libraries(fuzz_replay_npstream PRIVATE kemra_netscape)
  kemra_add_shell_resources(fuzz_replay_npstream)
  add_dependencies(fuzz_replay_npstream npstandin)
  target_compile_definitions(fuzz_replay_npstream PRIVATE KEMRA_NP_FUZZ_PROGRAMS="${KEMRA_NP_STANDIN_FILES}")
endif()
