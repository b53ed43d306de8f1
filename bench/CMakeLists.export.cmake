# bench_export: the workbook writer against a bare libxlsxwriter write of the same values.
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
target_link_libraries(bench_export PRIVATE mirtolo_lists PkgConfig::XLSXWRITER)
