# quelmar_digest: the digest of everything the numerical routines compute
# on random inputs (quelmar_bench --digest without the benchmark
# libraries), so that two builds can be compared bit for bit.
set(digest_dir ${CMAKE_SOURCE_DIR}/bench)
add_executable(quelmar_digest ${digest_dir}/digest_main.cpp ${digest_dir}/digest.cpp
               ${digest_dir}/jobs.cpp ${digest_dir}/jobs_ours.cpp)
target_link_libraries(quelmar_digest PRIVATE quelmar_core)
