# Graphics: fonts, brushes, canvases and bitmaps.
add_library(vcl_graphics STATIC
  ${CMAKE_CURRENT_LIST_DIR}/graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bitmap.cpp)
target_link_libraries(vcl_graphics PUBLIC platform)
