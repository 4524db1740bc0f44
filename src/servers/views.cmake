target_sources(vorrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConnectionLauncherView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RevealAnimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerFormView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServerRowDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TagButton.cpp
)
