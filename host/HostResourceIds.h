// Ids of the component's string table and icons that the host face uses (resources/).
#pragma once

inline constexpr int kIdsComponentName = 100;
inline constexpr int kIdsNoName = 101;
inline constexpr int kIdsRenameMenuText = 500;
inline constexpr int kIdsRenameHelpText = 501;
inline constexpr int kIdsSubjectOptionName = 502;
inline constexpr int kIdsSubjectOptionDescription = 503;
inline constexpr int kIdiMailNode = 203;
