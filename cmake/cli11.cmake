# CLI11 reads every command line of the tree. It is header-only: the native build finds Debian's
# package. A cross build cannot take /usr/include whole (it holds Linux's own headers), so it
# gets a folder of its own that holds only CLI11's.
if(CMAKE_CROSSCOMPILING)
    if(NOT EXISTS /usr/include/CLI/CLI.hpp)
        message(FATAL_ERROR "CLI11 is missing: scripts/setup.sh installs libcli11-dev")
    endif()
    set(cli11_dir ${CMAKE_BINARY_DIR}/cli11)
    file(MAKE_DIRECTORY ${cli11_dir})
    file(CREATE_LINK /usr/include/CLI ${cli11_dir}/CLI SYMBOLIC)
    add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
    set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cli11_dir})
else()
    find_package(CLI11 REQUIRED)
endif()
