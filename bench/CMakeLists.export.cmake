# bench_export: the workbook writer against a bare libxlsxwriter write of the same values.
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
if(TARGET mirtolo_lists)
  target_link_libraries(bench_export PRIVATE mirtolo_lists)
else()
  target_sources(bench_export PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../lists/export/workbook_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../lists/export/export_rules.cpp)
  target_link_libraries(bench_export PRIVATE Qt6::Gui)
endif()
target_link_libraries(bench_export PRIVATE mirtolo_options Qt6::Core PkgConfig::XLSXWRITER)
