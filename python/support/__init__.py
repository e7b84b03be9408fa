"""What the own tests share: array makers and exact comparisons (arrays.py), child processes
(child_processes.py, forked here or by the fork server of fork_server.py), tree builders
(trees.py), tree-file cases and the CGNS tools (tree_files.py), the HDF5 calls that read and
craft CGNS files (tree_files_hdf5.py), another user of the machine (other_user.py), child pytest
runs (pytest_runs.py), the registered total (registered.py), and the C++ fixtures built beside
the modules (fixtures/: a checker module and the fault shims)."""
