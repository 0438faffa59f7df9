# Test helpers shared by every component.
#
# k71q_add_gtest(<target> SOURCES ... [LIBS ...] [QT] [TIMEOUT s] [ALONE Suite.Case ...])
#   Builds a GoogleTest executable and registers it as one test run in an
#   isolated environment (own TMPDIR, XDG folders, hive paths, TZ and locale).
#   Tests without QT carry the label "noqt" and also run in the ThreadSanitizer build.
#   A run whose selected cases all skipped shows as skipped (77); one that
#   selected no case, or whose program ended before its run was over, fails
#   (the wrapper says which). Cases that may skip where the machine lacks
#   what they need are listed in ALONE: each runs as an entry of its own
#   (<target>.<Case>), so that its skip shows.
#
# k71q_add_fuzz_target(<name> SOURCE <file> CORPUS <dir> [LIBS ...])
#   The source defines LLVMFuzzerTestOneInput. Every build gets a replay test
#   that feeds the corpus through it; with K71Q_FUZZ a libFuzzer binary too.

set(K71Q_TEST_WRAPPER ${CMAKE_CURRENT_LIST_DIR}/run-isolated.sh)

set(K71Q_SKIP_MARK_SOURCE ${CMAKE_SOURCE_DIR}/testsupport/SkipMark.cpp)

function(k71q_add_gtest target)
  cmake_parse_arguments(T "QT" "TIMEOUT" "SOURCES;LIBS;ALONE" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${target} ${T_SOURCES} ${K71Q_SKIP_MARK_SOURCE})
  target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(T_QT)
    set(label qt)
  else()
    set(label noqt)
  endif()
  set(names ${target})
  if(T_ALONE)
    string(JOIN ":" others ${T_ALONE})
    add_test(NAME ${target} COMMAND ${K71Q_TEST_WRAPPER} $<TARGET_FILE:${target}> --gtest_filter=-${others})
    foreach(case ${T_ALONE})
      string(REGEX REPLACE "^.*\\." "" short ${case})
      add_test(NAME ${target}.${short} COMMAND ${K71Q_TEST_WRAPPER} $<TARGET_FILE:${target}> --gtest_filter=${case})
      list(APPEND names ${target}.${short})
    endforeach()
  else()
    add_test(NAME ${target} COMMAND ${K71Q_TEST_WRAPPER} $<TARGET_FILE:${target}>)
  endif()
  set_tests_properties(${names} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${label} SKIP_RETURN_CODE 77
    ENVIRONMENT "K71Q_BUILD_DIR=${CMAKE_BINARY_DIR};K71Q_SOURCE_DIR=${CMAKE_SOURCE_DIR};K71Q_TEST_TIMEOUT=${T_TIMEOUT};K71Q_SKIP_CODE=77")
endfunction()

function(k71q_add_fuzz_target name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${name}_corpus COMMAND ${K71Q_TEST_WRAPPER} $<TARGET_FILE:${name}_replay> ${F_CORPUS})
  set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 300 LABELS noqt)
  if(K71Q_FUZZ)
    add_executable(${name}_fuzz ${F_SOURCE})
    target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzz PRIVATE ${F_LIBS})
  endif()
endfunction()
