# The fuzz corpora replayed as ordinary tests (fuzz/main.cc), built with the
# normal test build: every saved input, seeds and regressions, runs on every
# ctest. Included from tests/CMakeLists.txt.
foreach(entry run lines faults html)
  add_executable(fuzz_replay_${entry}
    ${CMAKE_SOURCE_DIR}/fuzz/main.cc ${CMAKE_SOURCE_DIR}/fuzz/fuzz_${entry}.cc)
  target_link_libraries(fuzz_replay_${entry} PRIVATE orikan_engine)
  target_compile_options(fuzz_replay_${entry} PRIVATE ${ORIKAN_WARNINGS})
  if(entry STREQUAL "faults")
    target_sources(fuzz_replay_faults PRIVATE
      ${CMAKE_SOURCE_DIR}/tests/testlib/fault_env.cc)
    target_include_directories(fuzz_replay_faults PRIVATE ${CMAKE_SOURCE_DIR})
  endif()
  add_test(NAME fuzz_replay_${entry}
    COMMAND fuzz_replay_${entry} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${entry})
endforeach()
