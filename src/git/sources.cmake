target_sources(vorrel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GitFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GitStatusService.cpp
)
