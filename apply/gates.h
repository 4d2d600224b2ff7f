// The component gates: whether one collected patch applies, decided by its
// file name and the registry records of the add-on it updates.
#ifndef PATCHLAUNCHER_APPLY_GATES_H_
#define PATCHLAUNCHER_APPLY_GATES_H_

// True when the patch is to be launched. The main patch and names that no
// rule holds always are, without a registry read; an add-on patch is when its
// add-on's record exists and differs from the version text(s) that its rule
// names. Every call reads the registry afresh.
bool ShouldRunPatch(const char16_t* lowerName, int use64BitView);

#endif  // PATCHLAUNCHER_APPLY_GATES_H_
