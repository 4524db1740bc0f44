target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CircleButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrumbButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListControlsBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PathBar.cpp
)
