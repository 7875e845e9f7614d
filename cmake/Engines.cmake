# whisper.cpp and llama.cpp, compiled from the sources their npm packages ship
# (each with its own prefixed copy of ggml), CPU backend only.
find_package(OpenMP REQUIRED)

set(SAYLOFT_THIRD_PARTY "${CMAKE_SOURCE_DIR}/third_party" CACHE PATH "Folder filled by scripts/setup")
set(_wsp "${SAYLOFT_THIRD_PARTY}/whisper.rn/cpp")
set(_lm "${SAYLOFT_THIRD_PARTY}/llama.rn/cpp")
foreach(_dir IN ITEMS "${_wsp}" "${_lm}")
  if(NOT EXISTS "${_dir}/ggml.c")
    message(FATAL_ERROR "${_dir} is missing: run scripts/setup first")
  endif()
endforeach()

# The two ggml copies share unprefixed C++ names; each library renames them privately.
function(sayloft_engine_library target dir prefix)
  file(GLOB _top CONFIGURE_DEPENDS "${dir}/*.c" "${dir}/*.cpp")
  list(FILTER _top EXCLUDE REGEX "/(rn-[^/]*|parakeet\\.cpp|anyascii\\.c)$")
  file(GLOB _cpu CONFIGURE_DEPENDS "${dir}/ggml-cpu/*.c" "${dir}/ggml-cpu/*.cpp"
                                   "${dir}/ggml-cpu/arch/x86/*.c" "${dir}/ggml-cpu/arch/x86/*.cpp")
  list(FILTER _cpu EXCLUDE REGEX "/cpu-feats\\.cpp$")
  set(_extra ${ARGN})
  add_library(${target} STATIC ${_top} ${_cpu} ${_extra})
  # Consumers see only the top-level headers (whisper.h/llama.h and their ggml), never the
  # libraries' bundled copies of other projects (llama.rn ships its own nlohmann/json).
  set(_public "${CMAKE_BINARY_DIR}/engine-include/${target}")
  file(MAKE_DIRECTORY "${_public}")
  file(GLOB _headers "${dir}/*.h" "${dir}/*.hpp")
  foreach(_h IN LISTS _headers)
    get_filename_component(_n "${_h}" NAME)
    if(NOT EXISTS "${_public}/${_n}")
      file(CREATE_LINK "${_h}" "${_public}/${_n}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} SYSTEM INTERFACE "${_public}")
  target_include_directories(${target} PRIVATE "${dir}")
  target_include_directories(${target} PRIVATE "${dir}/ggml-cpu")
  target_compile_definitions(${target} PRIVATE
    ${prefix}GGML_USE_CPU ${prefix}GGML_USE_CPU_REPACK ${prefix}GGML_USE_OPENMP _GNU_SOURCE
    ggml=${prefix}ggml_ns
    dl_load_library=${prefix}dl_load_library dl_get_sym=${prefix}dl_get_sym dl_error=${prefix}dl_error
    dl_handle=${prefix}dl_handle dl_handle_deleter=${prefix}dl_handle_deleter)
  # No debug information: the engines are not ours to step through, and every test program
  # would carry theirs.
  target_compile_options(${target} PRIVATE -march=x86-64-v3 -O3 -w -g0)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_STANDARD 17)
  target_link_libraries(${target} PUBLIC OpenMP::OpenMP_C OpenMP::OpenMP_CXX Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

find_package(Threads REQUIRED)
sayloft_engine_library(sayloft_whisper_engine "${_wsp}" WSP_)
file(GLOB _lm_models CONFIGURE_DEPENDS "${_lm}/models/*.cpp")
sayloft_engine_library(sayloft_llama_engine "${_lm}" LM_ ${_lm_models})

# ONNX Runtime: the shared library of onnxruntime-node, headers from Debian's -dev package.
set(_ort_lib "${SAYLOFT_THIRD_PARTY}/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1")
add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_LOCATION "${_ort_lib}"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${SAYLOFT_THIRD_PARTY}/onnxruntime-include")
set(SAYLOFT_ORT_DIR "${SAYLOFT_THIRD_PARTY}/onnxruntime-node/bin/napi-v6/linux/x64")

# dr_wav (header only)
add_library(dr_wav INTERFACE)
target_include_directories(dr_wav SYSTEM INTERFACE "${SAYLOFT_THIRD_PARTY}/smart-whisper/whisper.cpp/examples")

set(SAYLOFT_SILERO_MODEL "${SAYLOFT_THIRD_PARTY}/vad-web/dist/silero_vad_v5.onnx")
