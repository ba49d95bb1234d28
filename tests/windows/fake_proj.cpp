// A DLL named as PROJ's Windows builds name theirs, without one of PROJ's functions: for the tests
// of where tavrok.exe looks for PROJ and what it says of a DLL that is not PROJ.
extern "C" __declspec(dllexport) int not_proj() {
    return 0;
}
