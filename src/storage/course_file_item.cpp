/*
 * Builds and copies course trees. AddChild passes ownership of a node to its parent and returns
 * that node, so callers can keep filling it in. Clone copies each field and recurses through the
 * children, so the new tree shares no nodes with the original.
 */
#include "storage/course_file_item.h"

namespace orin {

CourseFileItem& CourseFileItem::AddChild(std::unique_ptr<CourseFileItem> child) {
  children.push_back(std::move(child));
  hasChildren = true;
  // This reference stays valid after later AddChild calls, because the vector moves only the
  // pointers and never the nodes.
  return *children.back();
}

std::unique_ptr<CourseFileItem> CourseFileItem::Clone() const {
  auto copy = std::make_unique<CourseFileItem>();
  copy->courseid = courseid;
  copy->fileid = fileid;
  copy->slavefileid = slavefileid;
  copy->playtimeleft = playtimeleft;
  copy->filename = filename;
  copy->filetype = filetype;
  copy->slavefiletype = slavefiletype;
  copy->dstate = dstate;
  copy->progress = progress;
  copy->filelen = filelen;
  copy->docpages = docpages;
  copy->webtype = webtype;
  copy->itemtype = itemtype;
  copy->hasChildren = hasChildren;
  copy->parentid = parentid;
  copy->filepath = filepath;
  copy->hasPermission = hasPermission;
  copy->convertState = convertState;
  copy->children.reserve(children.size());
  // Recursion goes as deep as the tree does. Each copied child is a new, separately owned subtree.
  for (const auto& child : children) copy->children.push_back(child->Clone());
  return copy;
}

}  // namespace orin
