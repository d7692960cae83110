# The hostile content suite's contents: each row is the sample's world with
# the cube's class and script replaced by one of tests/data/hostile/*.ksc,
# built by kcontent into build/tests/hostile/<row>/ as world.kwc beside the
# sample's content file sample.kwc, which names it as its main URL. The file
# writer's script names absolute paths in build/tests/hostile/escapes, a
# folder of the test's own. HostileContent_test.cpp plays each row.
set(KEMRA_HOSTILE_DIR ${CMAKE_CURRENT_BINARY_DIR}/hostile)
set(KEMRA_HOSTILE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/data/hostile)
set(HOSTILE_ESCAPES ${KEMRA_HOSTILE_DIR}/escapes)
string(REPLACE "/" "\\\\" HOSTILE_ESCAPES_DRIVE "Z:${HOSTILE_ESCAPES}")
# row  class  script source
set(KEMRA_HOSTILE_ROWS
    "writes-files TextureWriter WritesFiles.ksc"
    "setelem-out-of-range ElementReach SetElemOutOfRange.ksc"
    "getname-writes-anywhere NameReach GetNameAnywhere.ksc"
    "native-insert-forged ForgedChild InsertForged.ksc"
    "frees-engine-string UrlFreer FreesEngineString.ksc"
    "endless-loop NeverReturns EndlessLoop.ksc"
    "writes-model-array ModelOverwriter WritesModelArray.ksc")
set(hostile_outputs)
foreach(row IN LISTS KEMRA_HOSTILE_ROWS)
  string(REPLACE " " ";" row ${row})
  list(GET row 0 name)
  list(GET row 1 HOSTILE_CLASS)
  list(GET row 2 HOSTILE_SCRIPT_NAME)
  set(dir ${KEMRA_HOSTILE_DIR}/${name})
  if(EXISTS ${KEMRA_HOSTILE_SOURCES}/${HOSTILE_SCRIPT_NAME}.in)
    configure_file(${KEMRA_HOSTILE_SOURCES}/${HOSTILE_SCRIPT_NAME}.in ${dir}/${HOSTILE_SCRIPT_NAME} @ONLY)
    set(HOSTILE_SCRIPT ${dir}/${HOSTILE_SCRIPT_NAME})
  else()
    set(HOSTILE_SCRIPT ${KEMRA_HOSTILE_SOURCES}/${HOSTILE_SCRIPT_NAME})
  endif()
  configure_file(${KEMRA_HOSTILE_SOURCES}/world.kct.in ${dir}/world.kct @ONLY)
  add_custom_command(
    OUTPUT ${dir}/world.kwc
    COMMAND kcontent ${dir}/world.kct ${dir}/world.kwc
    DEPENDS kcontent ${dir}/world.kct ${HOSTILE_SCRIPT}
    COMMENT "Building the hostile content ${name}")
  add_custom_command(
    OUTPUT ${dir}/sample.kwc
    COMMAND kcontent ${CMAKE_SOURCE_DIR}/samples/sample/sample.kct ${dir}/sample.kwc
    DEPENDS kcontent ${CMAKE_SOURCE_DIR}/samples/sample/sample.kct
    COMMENT "Building the content file of ${name}")
  list(APPEND hostile_outputs ${dir}/world.kwc ${dir}/sample.kwc)
endforeach()
add_custom_target(kemra_hostile_content DEPENDS ${hostile_outputs})
add_dependencies(play_tests kemra_hostile_content)
target_compile_definitions(play_tests PRIVATE KEMRA_HOSTILE_DIR="${KEMRA_HOSTILE_DIR}"
                           KEMRA_HOSTILE_ESCAPES="${HOSTILE_ESCAPES}")
