# The Python-free core (core/corvane/): wheel table, money rounding, generator and
# simulator kernels, text blocks and fragments, the exact and live chains, the sampler,
# and the batches of configured runs solved on every core (one, or a search).
# One list of sources for the modules' build and for tests/native, which also builds it
# with Clang and cross-builds it for Windows. Its include path names only core/, never
# Python's or pybind11's, so Python in the core fails to compile.
set(CORVANE_CORE_DIR ${CMAKE_CURRENT_LIST_DIR}/../core)
set(CORVANE_CORE_SOURCES
    ${CORVANE_CORE_DIR}/corvane/banded_solve.cpp
    ${CORVANE_CORE_DIR}/corvane/ceiling.cpp
    ${CORVANE_CORE_DIR}/corvane/chain_shift.cpp
    ${CORVANE_CORE_DIR}/corvane/chain_solvers.cpp
    ${CORVANE_CORE_DIR}/corvane/chance_convolution.cpp
    ${CORVANE_CORE_DIR}/corvane/exact_chain.cpp
    ${CORVANE_CORE_DIR}/corvane/fourier_transform.cpp
    ${CORVANE_CORE_DIR}/corvane/generator_block.cpp
    ${CORVANE_CORE_DIR}/corvane/joint_chain.cpp
    ${CORVANE_CORE_DIR}/corvane/krylov_solve.cpp
    ${CORVANE_CORE_DIR}/corvane/live_chain.cpp
    ${CORVANE_CORE_DIR}/corvane/live_rules.cpp
    ${CORVANE_CORE_DIR}/corvane/live_sampler.cpp
    ${CORVANE_CORE_DIR}/corvane/money.cpp
    ${CORVANE_CORE_DIR}/corvane/plan_sampler.cpp
    ${CORVANE_CORE_DIR}/corvane/run_batch.cpp
    ${CORVANE_CORE_DIR}/corvane/run_plan.cpp
    ${CORVANE_CORE_DIR}/corvane/run_search.cpp
    ${CORVANE_CORE_DIR}/corvane/run_spread.cpp
    ${CORVANE_CORE_DIR}/corvane/run_table.cpp
    ${CORVANE_CORE_DIR}/corvane/simulator_rules.cpp
    ${CORVANE_CORE_DIR}/corvane/streak_chain.cpp
    ${CORVANE_CORE_DIR}/corvane/text_blocks.cpp
    ${CORVANE_CORE_DIR}/corvane/wheel.cpp)

# The static library corvane_core, position-independent so that the extension modules
# can link it; its users include its headers as "corvane/money.h".
function(add_corvane_core)
  add_library(corvane_core STATIC ${CORVANE_CORE_SOURCES})
  set_target_properties(corvane_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(corvane_core PUBLIC ${CORVANE_CORE_DIR})
  # parallel.h runs independent solves on threads of the platform's own library.
  find_package(Threads REQUIRED)
  target_link_libraries(corvane_core PUBLIC Threads::Threads)
  strict_warnings(corvane_core)
endfunction()
