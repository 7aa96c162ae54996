/* What libkovra.so exports. The library is built with hidden visibility, so
 * that only the declarations of the public headers marked KOVRA_API are its
 * interface; everything else stays inside it and may change at any time. */
#ifndef KOVRA_EXPORT_H
#define KOVRA_EXPORT_H

#if defined(__GNUC__)
#define KOVRA_API __attribute__((visibility("default")))
#else
#define KOVRA_API
#endif

#endif
