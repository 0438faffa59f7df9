# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)

# Sanitizer builds keep line tables only (-g1): reports still name files and
# lines, and the builds that CI runs twice compile and link faster.
if(K71Q_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
elseif(K71Q_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=thread)
elseif(NOT K71Q_SANITIZE STREQUAL "")
  message(FATAL_ERROR "K71Q_SANITIZE must be empty, address or thread")
endif()
