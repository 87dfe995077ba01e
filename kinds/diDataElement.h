// The image element: one picture inside a document, kept as the exact bytes of an image file with the
// file's type (its extension, "png", "jpg", ...). It shows the picture decoded and scaled down to the zoom
// table's step that fits 720 pixels of width, the bytes as a hexadecimal dump when they cannot be decoded,
// and a dotted frame while empty. Decoding is lazy, once per content, and scaled while it decodes: a big
// picture is never held at full size just to be shrunk. Only the most recently shown pictures of all
// elements stay decoded (a cache of a limited size); one dropped is decoded again when next shown. The
// content changes through four undoable operations that carry the bytes packed (zlib); the document file
// carries them plain, as a binary "Value".
//
// External editing writes the bytes to a temporary file beside the data file, opens it in another program
// and keeps the element in an editing mode (filed as "ExternalEditingFileName", so it survives a restart)
// until "Apply" reads the file back or "Cancel" drops it.
#pragma once

#include "diDataElementSettings.h"
#include "diElementOperations.h"
#include "diPalette.h"
#include "diRichTextor.h"
#include "diTextorElement.h"
#include "diVisualElements.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QFileSystemWatcher;
class TBitmap32;
class TUniversalImage;

// Whether a change of the element's data is recorded as an undoable operation or made directly (to a new
// element that is not in the document yet).
enum class TDataChange : std::uint8_t { Undoable, Direct };

// The widest a picture is shown, in pixels.
constexpr int kMaxPictureWidth = 720;
// The zoom table's step for a picture `fullWidth` pixels wide: the largest of 100, 75, 50, 25, 10, 5, 4, 3, 2
// per cent at which the width (integer division) is at most `maxWidth`, else 1.
int PictureZoom(int fullWidth, int maxWidth = kMaxPictureWidth);
// Line `line` of the hexadecimal dump of `data`: 64 characters, byte j of the line as two upper-case digits
// at column 3j and as a character at column 48 + j (a middle dot for values below 32).
QString DataHexLine(const QByteArray &data, int line);
// The number of dump lines of `size` bytes: 16 bytes a line.
int DataHexLineCount(qsizetype size);

// A picture decoded for display: the bitmap at the zoom, and the size and zoom it was decoded at.
struct TDisplayPicture {
  std::unique_ptr<TBitmap32> Image;
  int FullWidth = 0;
  int FullHeight = 0;
  int Zoom = 100;
};
// Decodes `data` for display, scaled down while decoding when the zoom is not 100 (the scaled copy on
// opaque white, as the full picture would be shown shrunk); icons and cursors through the program's icon
// reader. None when the bytes cannot be decoded (or would need more memory than one picture may take).
// The zoom is chosen for `maxWidth` (see PictureZoom).
std::optional<TDisplayPicture> DecodeDisplayPicture(const QByteArray &data, int maxWidth = kMaxPictureWidth);

// Which program external editing opens the picture with: the desktop's default application for its type
// (or the editor the settings name), a program named by the "Edit" item's sub-commands, or the desktop's
// chooser of applications.
enum class TEditorChoice : std::uint8_t { Default, Named, Chooser };

// The element's clipboard forms of this program: the packed data and the type text.
struct TDataClipboardContent {
  QByteArray Packed;
  QString Type;
};

class TCustomDataElement : public TVisualElement, public TInlineElementLink, public TPictureSource {
  QN_ELEMENT_CLASS(TCustomDataElement)
public:
  TCustomDataElement();
  ~TCustomDataElement() override;

  const QByteArray &Data() const { return FData; }
  const QString &DataType() const { return FDataType; }
  // The number of DataType in the image format table (letter case ignored), 0 when it is not there.
  int TypeNumber() const;
  // The external editor settings of the type: icons, cursors, metafiles, other (0) or bitmaps.
  static TExternalEditorSettings &EditorSettings(int typeNumber);

  // Decodes the data once per content (the first caller pays); answers whether a picture is shown. While
  // external editing goes on, what is shown is the temporary file as the other program last saved it (the
  // data changes only by "Apply").
  bool DecodeDisplayImage();
  // The shown picture (after DecodeDisplayImage), or null. Decoded pictures are kept only while they
  // are among the most recently shown (a cache of a few megabytes for all elements): one dropped is
  // decoded again when next shown, so the pointer holds until other pictures are decoded.
  const TBitmap32 *DisplayImage() const { return FDisplay.get(); }
  int FullWidth() const { return FFullWidth; }
  int FullHeight() const { return FFullHeight; }
  int Zoom() const { return FZoom; }
  // The picture decoded at full size, or none when it cannot be decoded.
  std::unique_ptr<TUniversalImage> DecodeFullImage() const;
  // The decoded size; for undecodable data the size its header gives; none when neither is known.
  std::optional<QSize> PictureSize();
  // On a sheet and visible: the picture's size, the dump's size (64 fixed digits wide, a fixed line per 16
  // bytes) or 60 x 40 when empty. Before the first decode a picture whose header gives its size takes the
  // size it will be shown at, so that laying a document out decodes nothing: the picture is decoded when it
  // is first painted, and when that shows another size (a damaged picture becomes a dump) the size follows
  // right after the paint.
  void UpdateSize();
  QString HexLine(int line) const { return DataHexLine(FData, line); }

  // Direct changes (no operation), each followed by Changed.
  void AssignData(const QByteArray &bytes, const QString &type);
  // Raises when `packed` does not inflate; the element is then empty.
  void AssignPackedData(const QByteArray &packed, const QString &type);
  QByteArray PackData() const;
  // Undoable changes: new plain bytes, or bytes packed already (the clipboard's).
  void ChangeData(const QByteArray &bytes, const QString &type);
  void ChangePackedData(const QByteArray &packed, const QString &type);
  // The warning of a lossy format (not for BMP and PNG, nor for an empty element), then the undoable
  // conversion; nothing when the element has that type already.
  void ChangeFormat(int typeNumber);
  // The conversion itself: the data becomes the picture (the blank 60 x 40 one when empty or undecodable)
  // encoded in the format, icons and cursors at 32 x 32. Codec errors pass on.
  void ConvertFormat(int typeNumber);

  // The type is the file's extension in lower case. A missing file raises "File not found: %1".
  void LoadDataFromFile(const QString &fileName, TDataChange how);
  // Writes the bytes to the file (through a temporary file and a rename).
  void SaveDataToFile(const QString &fileName) const;
  void LoadFromFileDialog();
  void SaveToFileDialog();

  // The clipboard's picture: this program's own forms, else a picture of another program (stored as it
  // came for PNG, else as PNG). Answers whether anything was taken.
  bool PasteFromClipboard(TDataChange how);
  // The clipboard holds this program's forms or a picture.
  static bool ClipboardHasImageData();
  // A new element's content, before it goes into a text (direct changes).
  bool FillFromClipboard() override { return PasteFromClipboard(TDataChange::Direct); }
  void FillFromFile(const QString &fileName) override { LoadDataFromFile(fileName, TDataChange::Direct); }
  // The first name that is an image file is loaded (undoably); false without one.
  bool DropFiles(const QStringList &fileNames) override;

  // What Enter and a double click do: external editing, unless read-only or the settings of the type say
  // "None". Answers whether it ran.
  virtual bool RunDefaultAction();
  // One undo step: an empty element first becomes the blank picture as PNG; then the bytes go to a new
  // temporary file "File<n>.<type>" beside the data file (the system's temporary folder without one), the
  // program opens it and the element enters the mode. In the mode already, the program only opens the same
  // file again. When the file cannot be written or no program opens it, the file is deleted, the element
  // stays out of the mode and the error passes on.
  void StartExternalEditing(const QString &program, TEditorChoice choice);
  // Opens `file` with the chosen program; launch failures raise.
  void LaunchEditor(const QString &file, const QString &program, TEditorChoice choice);
  // "Apply": the file's bytes become the data (one undo step with leaving the mode) and the file is deleted.
  // A file that is gone raises "File not found: %1" and the element stays in the mode.
  void ApplyExternalEditing();
  // "Cancel": the file is deleted and the element leaves the mode.
  void CancelExternalEditing();

  const QString &ExternalEditingFileName() const { return FExternalEditingFileName; }
  // Enters (a name) or leaves (empty) the external editing mode directly.
  void SetExternalEditingFileName(const QString &name);
  // The same as an undoable operation.
  void ChangeExternalEditingMode(const QString &name);

  // Overrides.
  bool IsFilled() override { return !FData.isEmpty(); }
  void CheckValue() override;
  void Changed() override;
  void FilledChanged() override;
  void Load(TSchemeLoader &filer, TKnot &knot) override;
  void Save(TSchemeSaver &filer, TKnot &knot) override;
  void BoundsChanged(const QRect &oldRect, std::int32_t oldDescent) override;
  // Entering or leaving the mode brings its error message or takes it away.
  void ExternalEditingChanged() override;
  void FocusChanged() override;
  void GetCaret(TCaretKind &kind, QRect &rect) override;
  void VisibleChanged() override;
  void Realign(const TRealignOptions &options) override;
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  void GetHint(QString &text) override;
  bool CanDelete() override;
  bool CanCopy() override { return IsFilled(); }
  bool CanPaste() override;
  void Delete() override;
  void Copy() override;
  bool ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) override;
  void GetPaletteItems(TPaletteItemList &list) override;
  void GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) override;
  // Enter runs the default action (consumed when it ran); the character of Enter is always consumed.
  void KeyDown(int &key, Qt::KeyboardModifiers shift) override;
  void KeyPress(char16_t &ch) override;
  // Runs the default action; a beep when it does not run.
  void DoubleClick() override;
  bool Paste() override { return PasteFromClipboard(TDataChange::Undoable); }

protected:
  void Freeing() override;

private:
  friend class TDisplayPictureCache;
  // Forgets the decoded picture (another content, width or shown bytes): decoded again when next needed.
  void ForgetDisplay();
  void PaintDump(TCustomSheetCanvas &canvas);
  // Watches the temporary file while in the mode (nothing otherwise) and shows each version saved.
  void WatchExternalFile();
  void ExternalFileChanged();
  // The bytes shown: the watched file's last version while there is one, else the data.
  const QByteArray &ShownBytes() const { return FExternalBytes.isEmpty() ? FData : FExternalBytes; }
  // The widest the picture may be shown where it stands: kMaxPictureWidth, or the width the text around
  // it has when that is less (a wider picture would push the text beside it out of the window), never
  // less than the empty element's frame.
  int WidthLimitHere();

  QByteArray FData;
  QString FDataType;
  std::unique_ptr<TBitmap32> FDisplay;
  int FFullWidth = 0;
  int FFullHeight = 0;
  int FZoom = 100;
  QString FExternalEditingFileName;
  // The temporary file's bytes since the other program saved it; empty before that and outside the mode.
  QByteArray FExternalBytes;
  std::unique_ptr<QFileSystemWatcher> FWatcher;
  // The context of a size update posted by a paint; it goes with the element, and the update with it.
  std::unique_ptr<QObject> FDeferredSize;
  bool FDecodeTried = false;
  // The decode succeeded and the cache dropped the picture since: the sizes and zoom still hold.
  bool FDisplayDropped = false;
  // The shown picture's size, kept while it is dropped.
  QSize FShownSize;
  // The cache's order of use: larger is more recent.
  quint64 FDisplayUse = 0;
  // The width the zoom is chosen for: kMaxPictureWidth, or less where the text around is narrower.
  int FWidthLimit = kMaxPictureWidth;
  // Tells the printer's picture cache one decoded content from the next.
  qint64 FDisplaySerial = 0;
};

class TElement_Image : public TCustomDataElement {
  QN_ELEMENT_CLASS(TElement_Image)
public:
  TElement_Image();

  // The dotted frame while empty, then the picture or the dump.
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
};

// Undoable operations of the data element. Each packs the data it replaces on its first run.
class TCustomDataChangeOperation : public TElementOperation {
public:
  using TElementOperation::TElementOperation;

protected:
  void DoOnElement(TElement *element) override;
  void UndoOnElement(TElement *element) override;

private:
  QString FOldType;
  QByteArray FOldData;  // packed
};

class TDataNewDataOperation : public TCustomDataChangeOperation {
public:
  TDataNewDataOperation(TElement *element, QString newType, QByteArray newPacked);

protected:
  void DoOnElement(TElement *element) override;

private:
  QString FNewType;
  QByteArray FNewData;  // packed
};

class TDataNewDataFormatOperation : public TCustomDataChangeOperation {
public:
  TDataNewDataFormatOperation(TElement *element, int newTypeNumber);

protected:
  // A redo converts again from the data its undo restored.
  void DoOnElement(TElement *element) override;

private:
  int FNewTypeNumber;
};

class TDataExternalEditingModeOperation : public TElementOperation {
public:
  TDataExternalEditingModeOperation(TElement *element, QString newFileName);

protected:
  void DoOnElement(TElement *element) override;
  void UndoOnElement(TElement *element) override;

private:
  QString FNewFileName;
  QString FOldFileName;
};

// The palette's "Edit" item: its sub-commands are the applications registered for the picture's type, a
// separator when there are any, and "Open with..." (the desktop's chooser).
class TDataEditPaletteItem : public TSubExecutablePaletteItem {
public:
  using TSubExecutablePaletteItem::TSubExecutablePaletteItem;
  void GetSubCommands(TVisualElement &element, QStringList &captions, QStringList &values) override;
  // An empty value is the chooser; any other a command of the applications' list.
  void ExecuteSubCommand(TVisualElement &element, const QString &text) override;
};

// What the unit registers on first use: the 16- and 32-pixel strips, the image element in the inline
// elements group and in the data elements group (which the document root accepts), the palette groups
// "Edit" (weight 1500) and "Format" (100) with the element's items, "Load from File" and "Save to File" in
// "Actions", and the item "Image" in the framework's group "Insert".
struct TDataElements {
  int SmallImages;  // base index of "diDataElementSmallImages"
  int LargeImages;  // base index of "diDataElementLargeImages"
  int DataGroup;    // class group of the data elements
  TElementPaletteItem *Image;
  TPaletteGroup *EditGroup, *FormatGroup;
  TDataEditPaletteItem *Edit;
  TSchemePaletteItem *Apply, *Cancel;
  TSchemePaletteItem *Png, *Jpeg, *Gif, *Bmp, *Ico, *Cur;
  TSchemePaletteItem *LoadFromFile, *SaveToFile;
  // The format item's type number (1 BMP, 2 ICO, 3 CUR, 6 JPEG, 10 GIF, 11 PNG), 0 for other items.
  int FormatOf(const TPaletteItem &item) const;
};
const TDataElements &DataElements();
