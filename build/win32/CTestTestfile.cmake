# CMake generated Testfile for 
# Source directory: /work/wt-5
# Build directory: /work/wt-5/build/win32
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("src")
subdirs("tools/siftkit-host")
subdirs("tests")
