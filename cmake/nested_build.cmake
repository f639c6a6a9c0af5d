# The page (emcc) and the Windows program (mingw-w64) are builds of this tree
# of their own, each run as one command of this build by cmake/nested-build.
# Under make, $(MAKE) in that command makes it a recursive make, which make
# hands its jobserver: the nested build then shares this build's -jN.
set(VORKA_NESTED_BUILD_ENV)
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(VORKA_NESTED_BUILD_ENV "VORKA_PARENT_MAKE=$(MAKE)")
endif()
