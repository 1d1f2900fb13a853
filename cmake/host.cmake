add_compile_options(-O2)
add_executable(pack tools/pack.cpp)
