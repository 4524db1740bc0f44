target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BusyOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ElidedLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SymbolIcon.cpp
)
